#!/usr/bin/env bash
# End-to-end: the app plays through JACK. A JACK server of the test's own (its dummy back end,
# 48000 Hz, 512 samples, under a private server name) runs; the settings choose JACK. The app's
# ports are "Velquorin:out_1" and "Velquorin:out_2", connected to the server's playback ports,
# the log names the JACK device, blocks are rendered and closing the window ends the app with
# status 0 within 10 s. With the server gone the app starts as quickly, starts no server of its
# own (even where the environment and ~/.jackdrc would let a client start one), plays through the
# fallback device and logs why the saved device did not open, and the settings still choose JACK,
# which opens again once the server is back.
set -uo pipefail

app="${1:?usage: jack.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

for tool in jackd jack_lsp; do
    if ! command -v "$tool" > /dev/null 2>&1; then
        echo "FAIL: $tool is missing (Debian jackd2): run scripts/setup"; echo "0 passed, 1 failed"; exit 1
    fi
done

e2e_app_begin
log="$MORVANEL_LOG_DIR/velquorin.log"

# Every JACK client of this test (the app, jack_lsp) talks to this server only, and none starts
# a server unless a run asks for it.
export JACK_DEFAULT_SERVER="velquorin-e2e-$$-$RANDOM"
unset JACK_START_SERVER

jackd_pid=""
stop_jackd() {
    [ -n "$jackd_pid" ] || return 0
    local i
    kill -TERM "$jackd_pid" 2> /dev/null
    for i in $(seq 1 50); do
        kill -0 "$jackd_pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$jackd_pid" 2> /dev/null
    wait "$jackd_pid" 2> /dev/null
    jackd_pid=""
}
trap 'stop_jackd; e2e_cleanup; rm -rf "$work"' EXIT

# Starts the server without realtime scheduling (it runs as root in CI as well) and a client
# time-out loose enough for a loaded machine; waits up to 10 s for its playback ports.
start_jackd() {
    local i
    jackd --no-realtime -t 5000 -d dummy -r 48000 -p 512 >> "$work/jackd.log" 2>&1 &
    jackd_pid=$!
    for i in $(seq 1 100); do
        jack_lsp 2> /dev/null | grep -q '^system:playback_2$' && return 0
        kill -0 "$jackd_pid" 2> /dev/null || break
        sleep 0.1
    done
    echo "FAIL: the JACK server did not start"; cat "$work/jackd.log"; exit 1
}

# Succeeds when the app's two ports exist and play into the server's playback ports, waiting up
# to 10 s. Leaves what jack_lsp listed in $work/$1-ports.txt.
app_ports_connected() {
    local i
    for i in $(seq 1 50); do
        jack_lsp -c > "$work/$1-ports.txt" 2> /dev/null
        if python3 - "$work/$1-ports.txt" << 'EOF'
import sys
connections, port = {}, None
for line in open(sys.argv[1]):
    if line.startswith((" ", "\t")):
        connections.setdefault(port, set()).add(line.strip())
    else:
        port = line.strip()
        connections.setdefault(port, set())
sys.exit(0 if all("system:playback_%d" % n in connections.get("Velquorin:out_%d" % n, ())
                  for n in (1, 2)) else 1)
EOF
        then return 0; fi
        sleep 0.2
    done
    return 1
}

# Closes the window of the running app and checks that it ends with status 0 within 10 s.
close_app() {
    local name="$1"
    if ! e2e_close_window "$wid" "$app_pid" 10; then
        e2e_screenshot "$artifacts/jack-$name-close-failed.png"
        e2e_fail "$name: still running 10 s after its window was closed"; kill -9 "$app_pid"; wait "$app_pid"
        return
    fi
    wait "$app_pid"; local status=$?
    [ "$status" -eq 0 ] || e2e_fail "$name: exit status $status"
}

# The log lines of the last run (those after line $1) and what they say.
run_log() { tail -n +"$(( $1 + 1 ))" "$log" | tr -d '\r'; }
blocks_rendered() { run_log "$1" | sed -n 's/.*Audio blocks rendered: \([0-9]*\).*/\1/p' | tail -n 1; }
check_blocks() {
    local name="$1" blocks
    blocks="$(blocks_rendered "$2")"
    if [ -z "$blocks" ] || [ "$blocks" -lt 20 ]; then e2e_fail "$name: the audio callback did not run (blocks: ${blocks:-none})"; fi
    echo "$name: ${blocks:-no} audio blocks rendered"
}
log_lines() { [ -f "$log" ] && wc -l < "$log" || echo 0; }
saved_device() { e2e_settings_tool audio-setup "$settings" 2> /dev/null; }

# Plays through JACK: the device of the saved settings with the server running.
play_through_jack() {
    local name="$1" before
    before="$(log_lines)"
    e2e_timed_launch "$app"
    echo "$name: window after $launch_ms ms"
    if app_ports_connected "$name"; then
        echo "$name: Velquorin:out_1 and Velquorin:out_2 play into system:playback_1 and _2"
    else
        e2e_fail "$name: the app's JACK ports are missing or not connected"; cat "$work/$name-ports.txt"
    fi
    sleep 2
    close_app "$name"
    run_log "$before" | grep -qF 'Audio device: JACK "system", 48000 Hz, 512 samples' \
        || e2e_fail "$name: the log does not name the JACK device"
    run_log "$before" | grep -qE 'did not open|Null Output' && e2e_fail "$name: the log reports a fallback"
    check_blocks "$name" "$before"
    [ "$(saved_device)" = "JACK system" ] || e2e_fail "$name: the saved device is '$(saved_device)', not JACK system"
}

# First run: the settings choose JACK's "system" device.
e2e_settings_tool audio-setup "$settings" JACK system
start_jackd
play_through_jack first

# Second run, with the server gone. The environment and a ~/.jackdrc would let any client that
# asks start a server of this name: the app must not.
stop_jackd
echo "/usr/bin/jackd --no-realtime -T -d dummy -r 48000 -p 512" > "$HOME/.jackdrc"
before="$(log_lines)"
JACK_START_SERVER=1 e2e_timed_launch "$app"
echo "second: window after $launch_ms ms without a JACK server"
sleep 2
if jack_lsp > /dev/null 2>&1; then e2e_fail "second: a JACK server is running: the app started one"; fi
close_app second
rm -f "$HOME/.jackdrc"
reason='The saved audio device, JACK "system", did not open: no JACK server is running.'
run_log "$before" | grep -qF "$reason" || e2e_fail "second: the log does not say why JACK did not open"
fallback="$(run_log "$before" | grep -o 'Audio device: .*' | head -n 1)"
[ -n "$fallback" ] || e2e_fail "second: the log names no fallback device"
echo "second: $fallback"
run_log "$before" | grep -qF 'Audio device: JACK' && e2e_fail "second: the log names a JACK device"
check_blocks second "$before"
[ "$(saved_device)" = "JACK system" ] \
    || e2e_fail "second: the fallback replaced the saved device: '$(saved_device)'"

# Third run: the server is back and the saved choice opens it again.
start_jackd
play_through_jack third

[ "$e2e_failures" -eq 0 ] || { cat "$log"; cat "$work/jackd.log"; }
e2e_finish "e2e jack: plays through JACK as Velquorin, falls back at once without a server and keeps the choice"
