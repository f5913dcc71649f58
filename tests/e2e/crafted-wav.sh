#!/usr/bin/env bash
# End-to-end: an audio file is sized from what it really holds. A saved state names as its aux
# texture a 1 KB WAV whose header claims a 10 MHz sample rate and a 4 GB data chunk: the app
# starts about as fast as without it and stays under 300 MB, and the texture's status sentence
# (in the window and the log) says why the file was refused. The bounds are loose on purpose:
# reading the header's claim took 9 s and 2.4 GB.
set -uo pipefail

app="${1:?usage: crafted-wav.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

quit() {
    e2e_close_window "$wid" "$app_pid" 10 || { e2e_fail "$1: still running 10 s after its window was closed"; kill -9 "$app_pid"; }
    wait "$app_pid"; local status=$?
    [ "$status" -eq 0 ] || e2e_fail "$1: exit status $status"
}

# How long this machine takes to start the app with a plain saved state.
e2e_settings_tool write-state "$settings" '<Morvanel/>'
e2e_timed_launch "$app"
plain_ms="$launch_ms"
quit "plain start"

e2e_settings_tool crafted-wav "$work/crafted.wav"
e2e_settings_tool write-state "$settings" "<Morvanel auxTexturePath=\"$work/crafted.wav\"/>"
e2e_timed_launch "$app"
crafted_ms="$launch_ms"
sleep 1
peak_kb="$(e2e_peak_memory_kb "$app_pid")"
e2e_screenshot "$artifacts/crafted-wav.png"
quit "crafted start"

echo "start-up: ${plain_ms} ms plain, ${crafted_ms} ms with the crafted texture; peak memory $(( ${peak_kb:-0} / 1024 )) MB"
[ "$crafted_ms" -lt $(( plain_ms + 2000 )) ] || e2e_fail "start-up took ${crafted_ms} ms, plain ${plain_ms} ms"
[ -n "$peak_kb" ] && [ "$peak_kb" -lt $(( 300 * 1024 )) ] || e2e_fail "peak memory ${peak_kb:-unknown} kB"

sentence="Aux texture: crafted.wav declares a sample rate of 10000000 Hz; only 8 kHz to 384 kHz can be read."
[ "$(grep -cF "$sentence" "$MORVANEL_LOG_DIR/velquorin.log")" -eq 1 ] || e2e_fail "the log does not hold the texture's sentence once"

[ "$e2e_failures" -eq 0 ] || cat "$MORVANEL_LOG_DIR/velquorin.log"
e2e_finish "e2e crafted-wav: refused with its reason, quick start, small memory"
