# Helpers for end-to-end tests of displays that fail the app: X servers beside the test's own
# display, stopped, killed or guarding their door with a cookie. Every wait has a time-out.

# The sentences the app ends with when its display fails it.
display_sentence_none="No display could be opened (DISPLAY is unset or wrong); Velquorin needs a graphical display."
display_sentence_refused="The display refused the connection (this user is not authorised: XAUTHORITY or its cookie is wrong); Velquorin needs a graphical display."
display_sentence_no_answer="The display did not answer within 5 seconds (its X server is stopped or out of reach); Velquorin needs a graphical display."
display_sentence_lost="The connection to the display was lost (its X server ended or became unreachable); Velquorin needs a graphical display."

# Begins a test of failing displays (e2e_app_begin): real_display is the test's own display, and
# `isolate` starts the app without a network, as e2e_launch does, where this user may make a
# namespace.
display_begin() {
    e2e_app_begin
    trap 'display_cleanup; e2e_cleanup; rm -rf "$work"' EXIT
    real_display="$DISPLAY"
    isolate=()
    if unshare -n true 2> /dev/null; then isolate=(unshare -n); fi
}

# Start markers, and markers being made, in the settings folder.
display_markers() { find "$HOME/.config" -maxdepth 1 -name '.Velquorin.start*' | wc -l; }

display_xvfb_pids=()
# Starts one more Xvfb on a free display number, with the extra arguments given (-auth FILE, say),
# and waits up to 10 s until it takes connections (it writes its number on -displayfd then).
# Sets xvfb_display (":N"), xvfb_number and xvfb_pid; every such server is ended at exit.
display_more_xvfb() {
    local tries d i
    for tries in $(seq 1 20); do
        d=$(( 500 + (RANDOM % 190) ))
        [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] && continue
        rm -f "$work/displayfd"
        Xvfb ":$d" -displayfd 7 -screen 0 1600x1200x24 -nolisten tcp "$@" 7> "$work/displayfd" 2> /dev/null &
        xvfb_pid=$!
        display_xvfb_pids+=( "$xvfb_pid" )
        for i in $(seq 1 100); do
            if [ -s "$work/displayfd" ]; then xvfb_number="$d"; xvfb_display=":$d"; return 0; fi
            kill -0 "$xvfb_pid" 2> /dev/null || break
            sleep 0.1
        done
        kill -9 "$xvfb_pid" 2> /dev/null
    done
    return 1
}

# Kills the server $1 of display number $2 with signal $3 and removes what a killed server leaves.
display_kill_xvfb() {
    kill -s "$3" "$1" 2> /dev/null
    wait "$1" 2> /dev/null
    rm -f "/tmp/.X$2-lock" "/tmp/.X11-unix/X$2"
}

display_cleanup() {
    local pid
    for pid in "${display_xvfb_pids[@]}"; do
        kill -CONT "$pid" 2> /dev/null; kill "$pid" 2> /dev/null
    done
    return 0
}

# Writes an authority file $1 that holds cookie $3 (32 hex digits) for display number $2, in the
# X authority format: family (any address), address, display number, name and data, each a
# 16-bit big-endian length and its bytes.
display_cookie_file() {
    python3 - "$1" "$2" "$3" <<'PYTHON'
import struct, sys

def field(data):
    return struct.pack(">H", len(data)) + data

with open(sys.argv[1], "wb") as f:
    f.write(struct.pack(">H", 0xFFFF) + field(b"") + field(sys.argv[2].encode())
            + field(b"MIT-MAGIC-COOKIE-1") + field(bytes.fromhex(sys.argv[3])))
PYTHON
}

# Waits up to $2 seconds for process $1 to end; sets end_status and end_ms (from the call). Returns
# 1, the process killed, when the time ran out.
display_wait_end() {
    e2e_wait_end "$1" "$2" && return 0
    kill -9 "$1" 2> /dev/null; wait "$1" 2> /dev/null
    end_status=killed
    return 1
}
