#!/usr/bin/env bash
# End-to-end: a take still recording when the app quits is saved whole, whatever ends the app.
# Each run opens the LOOPS page, presses REC TAKE, plays two notes on the on-screen keyboard and
# quits while the take runs: by the window's close button, by SIGTERM, by SIGHUP (the terminal
# that started the app closed) and by the close button again. Every run must leave a WAV of a few
# seconds and a MIDI file beside it with the two notes, and exit with status 0.
set -uo pipefail

app="${1:?usage: take-at-quit.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/looper-lib.sh"

takes_begin

# One run: records a take and ends the app with $1 (CLOSE or a signal name); $2 names it.
run() {
    local how="$1" name="$2"
    e2e_launch "$app"
    open_loops "take-at-quit-$name" "$day_accent"
    click_at "$rec_take" 0.5
    play_white_keys "${white_index[@]}"
    e2e_screenshot "$artifacts/take-at-quit-$name-recording.png"

    if [ "$how" = CLOSE ]; then
        e2e_quit_app "$name"
    elif ! e2e_signal_and_wait "$app_pid" "$how" 10; then
        e2e_fail "$name: still running 10 s after SIG$how"; kill -9 "$app_pid"; return
    elif [ "$quit_status" -ne 0 ]; then
        e2e_fail "$name: exit status $quit_status after SIG$how"
    fi
}

# Checks that the newest take ($1 names the run) holds its audio and the two notes.
check_take() {
    local name="$1" wav
    wav="$(ls -t "$recordings"/*.wav 2> /dev/null | head -n 1)"
    if [ -z "$wav" ]; then
        e2e_fail "$name: no WAV file"; return
    fi
    python3 - "$here" "$wav" "${wav%.wav}.mid" <<'PYTHON' || e2e_fail "$name: the take is not whole ($(basename "$wav"))"
import os, struct, sys

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, sys.argv[1])
import smf_read

wav = open(sys.argv[2], "rb").read()
assert wav[:4] == b"RIFF" and wav[8:12] == b"WAVE", "not a WAV file"
pos, frames, rate = 12, 0, 0
while pos + 8 <= len(wav):
    chunk, size = wav[pos:pos + 4], struct.unpack("<I", wav[pos + 4:pos + 8])[0]
    if chunk == b"fmt ":
        rate = struct.unpack("<I", wav[pos + 12:pos + 16])[0]
    if chunk == b"data":
        frames = size // 6
        break
    pos += 8 + size + (size & 1)
print("take:", os.path.basename(sys.argv[2]), frames / rate if rate else 0, "s")
assert rate > 0 and 0.8 < frames / rate < 30, (rate, frames)
assert os.path.exists(sys.argv[3]), "no MIDI file beside the WAV"
_, ons, _ = smf_read.read(sys.argv[3])
ons = [note for _, note in ons]
print("take notes:", ons)
assert ons == [48, 55], ons
PYTHON
    mkdir -p "$work/done"
    mv "$wav" "${wav%.wav}.mid" "$work/done/" 2> /dev/null
}

for how in CLOSE TERM HUP CLOSE; do
    runs=$(( ${runs:-0} + 1 ))
    name="$runs-$(echo "$how" | tr 'A-Z' 'a-z')"
    run "$how" "$name"
    check_take "$name"
done

grep -c "recording at quit: Saved" "$MORVANEL_LOG_DIR/velquorin.log" > "$work/count" || true
[ "$(cat "$work/count")" -eq 4 ] || e2e_fail "the log does not name every take saved at quit ($(cat "$work/count") of 4)"
[ "$e2e_failures" -eq 0 ] || cat "$MORVANEL_LOG_DIR/velquorin.log"
e2e_finish "e2e take-at-quit: a take recording at quit keeps its WAV and MIDI (close, SIGTERM, SIGHUP)"
