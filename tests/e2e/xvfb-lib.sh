# Helpers for end-to-end tests of the app under Xvfb. Every wait has a time-out.

# A fresh home: HOME alone places every folder of the app. JUCE reads the Documents folder from
# ~/.config/user-dirs.dirs (absent here, so ~/Documents) and never from XDG_* variables in the
# environment; the settings file is ~/.config/Velquorin.settings.
e2e_home() {
    local work="$1"
    export HOME="$work/home"
    unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR
    export MORVANEL_LOG_DIR="$work/log"
    export TZ=UTC
    mkdir -p "$HOME/.config" "$MORVANEL_LOG_DIR"
    e2e_offline_settings "$HOME/.config/Velquorin.settings"
}

# Writes the wrapper's settings file with a saved instrument state whose network allow mask is 0.
# The app puts the saved mask in force before it builds the processor, so it asks no outside
# service at any moment, with or without a network namespace of its own.
e2e_offline_settings() {
    python3 - "$1" <<'PYTHON'
import struct, sys

# The framework's binary form of a saved state: "VC2!", the text length, the XML, a zero byte.
xml = b'<Morvanel netAllowMask="0"/>'
block = b"VC2!" + struct.pack("<I", len(xml)) + xml + b"\0"

# The framework's own base-64 text of a memory block: the size, ".", then 6 bits a character,
# taken from the lowest bit of the first byte on.
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(block, "little")
text = str(len(block)) + "." + "".join(table[(bits >> (6 * i)) & 63] for i in range((len(block) * 8 + 5) // 6))

with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
            f'  <VALUE name="filterState" val="{text}"/>\n</PROPERTIES>\n')
PYTHON
}

# Prints the network allow mask of the instrument state saved in settings file $1 ("none" when
# the file holds no state or the state no mask).
e2e_saved_net_mask() {
    python3 - "$1" <<'PYTHON'
import re, sys, xml.etree.ElementTree as ET

table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
try:
    value = next(v.get("val") for v in ET.parse(sys.argv[1]).getroot() if v.get("name") == "filterState")
    size, text = value.split(".", 1)
    bits = sum(table.index(c) << (6 * i) for i, c in enumerate(text))
    block = bits.to_bytes((len(text) * 6 + 7) // 8, "little")[:int(size)]
    mask = re.search(rb'netAllowMask="([^"]*)"', block[8:])
    print(mask.group(1).decode() if mask else "none")
except (OSError, ET.ParseError, StopIteration, ValueError):
    print("none")
PYTHON
}

e2e_start_xvfb() {
    local n
    for n in $(seq 0 20); do
        local d=$(( 90 + (RANDOM % 400) ))
        [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] && continue
        Xvfb ":$d" -screen 0 1600x1200x24 -nolisten tcp > /dev/null 2>&1 &
        E2E_XVFB_PID=$!
        export DISPLAY=":$d"
        local i
        for i in $(seq 1 50); do
            if xdpyinfo > /dev/null 2>&1; then return 0; fi
            kill -0 "$E2E_XVFB_PID" 2> /dev/null || break
            sleep 0.1
        done
        kill "$E2E_XVFB_PID" 2> /dev/null
    done
    return 1
}

# Prints the id of the visible window with exactly this title, waiting up to $2 seconds.
e2e_find_window() {
    local title="$1" timeout="$2" i wid
    for i in $(seq 1 $(( timeout * 5 ))); do
        wid="$(xdotool search --onlyvisible --name "^${title}\$" 2> /dev/null | head -n 1)"
        if [ -n "$wid" ]; then echo "$wid"; return 0; fi
        sleep 0.2
    done
    return 1
}

# Moves the pointer to screen point ($1, $2) and returns once it is there. xdotool's --sync waits
# for the pointer to leave where it was, which takes its full 15 s when it is already at the point.
e2e_pointer_to() {
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    [ "$X" = "$1" ] && [ "$Y" = "$2" ] && return 0
    xdotool mousemove --sync "$1" "$2"
}

e2e_screenshot() {
    import -window root "$1" 2> /dev/null || true
}

# Prints the colour of screen pixel ($2, $3) of the image file $1 as six hex digits (RRGGBB).
e2e_pixel() {
    convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2> /dev/null \
        | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tail -n 1 | tr 'a-f' 'A-F'
}

# Clicks the window's own close button (top right of its title bar) and waits up to $3 seconds
# for the process to end. False, saying so, when there is no such window to click while the
# process runs.
e2e_close_window() {
    local wid="$1" pid="$2" timeout="$3" geometry X Y WIDTH HEIGHT SCREEN WINDOW i clicked=0
    for i in $(seq 1 $(( timeout * 10 ))); do
        kill -0 "$pid" 2> /dev/null || return 0
        # The click is made again every 4 s: a window that was still being placed when the
        # geometry was read lets the first click land beside its close button. A window gone
        # after a click is closing.
        if [ $(( (i - 1) % 40 )) -eq 0 ]; then
            geometry="$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null)"
            if [ -n "$geometry" ]; then
                eval "$geometry"
                xdotool mousemove --sync $(( X + WIDTH - 12 )) $(( Y + 12 )) click 1
                clicked=1
            elif [ "$clicked" -eq 0 ]; then
                echo "no window ${wid:-(none named)} to close while process $pid runs"
                return 1
            fi
        fi
        sleep 0.1
    done
    return 1
}

e2e_cleanup() {
    [ -n "${app_pid:-}" ] && kill -9 "$app_pid" 2> /dev/null
    [ -n "${E2E_XVFB_PID:-}" ] && kill "$E2E_XVFB_PID" 2> /dev/null
    return 0
}

# Prepares a test: the artifacts folder, a temporary work folder removed at exit, a fresh home
# and a private Xvfb display. Sets artifacts and work.
e2e_begin() {
    artifacts="${VELQUORIN_E2E_ARTIFACTS:-$PWD/e2e-artifacts}"
    mkdir -p "$artifacts"
    work="$(mktemp -d)"
    trap 'e2e_cleanup; rm -rf "$work"' EXIT
    e2e_home "$work"
    e2e_start_xvfb || { echo "FAIL: Xvfb did not start"; exit 1; }
}

# Waits up to $2 seconds until no visible window is titled exactly $1; false when one still is.
e2e_window_gone() {
    local title="$1" timeout="$2" i
    for i in $(seq 0 $(( timeout * 4 ))); do
        [ "$i" -eq 0 ] || sleep 0.25
        xdotool search --onlyvisible --name "^${title}\$" > /dev/null 2>&1 || return 0
    done
    return 1
}

# Starts the app (output in $work/app.out) and returns at once. Sets app_pid. Every network
# service is off in the saved state (e2e_home); on top of that the app runs in a network
# namespace of its own when this user may make one (the display is reached through its socket
# file).
e2e_start_app() {
    local isolate=()
    if unshare -n true 2> /dev/null; then isolate=(unshare -n); fi
    "${isolate[@]}" "$1" > "$work/app.out" 2>&1 &
    app_pid=$!
}

# Starts the app as e2e_start_app does and waits for its window. Sets app_pid and wid.
e2e_launch() {
    e2e_start_app "$1"
    wid="$(e2e_find_window Velquorin 30)"
    if [ -z "$wid" ]; then
        echo "FAIL: no window titled Velquorin"; cat "$work/app.out"; exit 1
    fi
    e2e_wait_window_ready "$wid"
}

# Waits up to 10 s until window $1 is placed and painted: its geometry the same on two looks
# 0.3 s apart and the middle of it no longer black. A click or a key sent before that can land
# where the window is not yet, and be lost. Returns false when the time runs out (the test's own
# checks then say what is wrong).
e2e_wait_window_ready() {
    local wid="$1" i before="" now X Y WIDTH HEIGHT SCREEN WINDOW middle
    for i in $(seq 1 33); do
        now="$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null | tr '\n' ' ')"
        if [ -n "$now" ] && [ "$now" = "$before" ]; then
            eval "$now"
            e2e_screenshot "$work/ready.png"
            middle="$(e2e_pixel "$work/ready.png" $(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 )))"
            [ -n "$middle" ] && [ "$middle" != 000000 ] && return 0
        fi
        before="$now"
        sleep 0.3
    done
    return 1
}
