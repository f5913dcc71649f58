#!/usr/bin/env bash
# End-to-end: a take keeps what it recorded when the app is cut off. A take killed (kill -9) a few
# seconds after two notes were played has a header that counts all but its last moment, a MIDI
# file beside it with the two notes and its recording mark ("NAME.rec"); the next start mends the
# header to what the file holds, logs it and removes the mark, and leaves a finished WAV of
# another program's with an ID3v1 tag appended byte for byte as it was, though a stray mark lies
# beside it (the log says it was left). A take killed 0.1 s after REC TAKE is a WAV a reader opens,
# with its mark, which the next start removes. A take killed just after its MIDI file was written
# anew keeps a MIDI file that ends no later than the audio the WAV holds, three times over. Two
# SIGINTs 10 ms apart during a take quit the app the orderly way: status 0, the settings saved,
# the take whole with its MIDI file and no mark.
set -uo pipefail

app="${1:?usage: take-cut-off.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/looper-lib.sh"

takes_begin

# Sets the sizes in the header of the take $1 back to an empty take's, as a power cut before the
# header's first rewrite leaves them (a kill may land just after a rewrite that counted it all).
clear_header_sizes() {
    python3 - "$1" <<'PYTHON'
import struct, sys

with open(sys.argv[1], "r+b") as f:
    head = f.read(4096)
    pos = 12
    while pos + 8 <= len(head):
        chunk, size = head[pos:pos + 4], struct.unpack("<I", head[pos + 4:pos + 8])[0]
        if chunk == b"data":
            f.seek(pos + 4)
            f.write(struct.pack("<I", 0))
            f.seek(4)
            f.write(struct.pack("<I", pos))   # the chunks before the audio, nothing after
            sys.exit(0)
        pos += 8 + size + (size & 1)
sys.exit("no data chunk")
PYTHON
}

# Writes a finished 24-bit stereo take of a second of a 440 Hz sine at -12 dBFS with an ID3v1 tag
# appended, as a tag editor leaves one, to $1.
tagged_take() {
    python3 - "$1" <<'PYTHON'
import math, struct, sys

frames = b"".join(struct.pack("<i", int(0.25 * math.sin(2 * math.pi * 440 * i / 48000) * 8388607) * s)[:3]
                  for i in range(48000) for s in (1, -1))
fmt = struct.pack("<HHIIHH", 1, 2, 48000, 48000 * 6, 6, 24)
wav = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(frames)) + frames
tag = (b"TAG" + b"Evening take".ljust(30, b"\0") + b"The band".ljust(30, b"\0") + b"".ljust(30, b"\0")
       + b"2024" + b"".ljust(30, b"\0") + b"\xff")
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", len(wav)) + wav + tag)
PYTHON
}

# Starts the app, opens the LOOPS page, presses REC TAKE and plays C3 and G3; $1 names the run.
# Leaves the take's WAV in `wav`.
record_take() {
    e2e_launch "$app"
    open_loops "take-cut-off-$1" "$day_accent"
    click_at "$rec_take" 0.5
    play_white_keys "${white_index[@]}"
    wav="$(ls -t "$recordings"/*.wav 2> /dev/null | head -n 1)"
    [ -n "$wav" ] || e2e_fail "$1: no take is recording"
}

# Kills process $1 (kill -9) as soon as the MIDI file $2 is written anew (its name leads to another
# file: a snapshot goes in through a rename), looked at every half millisecond for up to 10 s;
# false, the process killed all the same, when it never is.
kill_at_midi_write() {
    python3 - "$1" "$2" <<'PYTHON'
import os, signal, sys, time

def inode(path):
    try:
        return os.stat(path).st_ino
    except OSError:
        return None

pid, path = int(sys.argv[1]), sys.argv[2]
before, deadline = inode(path), time.monotonic() + 10
while time.monotonic() < deadline and inode(path) in (None, before):
    time.sleep(0.0005)
os.kill(pid, signal.SIGKILL)
sys.exit(0 if inode(path) not in (None, before) else 1)
PYTHON
}

# Checks that the MIDI file beside the WAV $1 holds C3 and G3; $2 names the run.
check_notes() {
    local mid="${1%.wav}.mid" notes
    if [ ! -f "$mid" ]; then
        e2e_fail "$2: no MIDI file beside $(basename "$1")"; return
    fi
    notes="$(midi_notes "$mid")"
    echo "$2: MIDI notes: $notes"
    [ "$notes" = "48 55" ] || e2e_fail "$2: the MIDI file holds the notes '$notes', not '48 55'"
}

# 1. kill -9 three seconds after the notes: the header counts the audio up to about a second
# before the kill, the MIDI file has the notes.
record_take killed
sleep 3
kill -KILL "$app_pid"
wait "$app_pid"
if [ -n "$wav" ]; then
    read -r total held counted riff rate <<< "$(wav_sizes "$wav")"
    echo "killed: $(basename "$wav"): $total bytes, $held after the header, the header counts $counted (RIFF $riff)"
    [ "${rate:-0}" -gt 0 ] || e2e_fail "killed: no sample rate in the header"
    # A header rewritten twice a second lags the file by at most a second of audio (6 bytes a
    # frame), plus the writer's last batch.
    (( counted > 0 && held - counted <= rate * 6 * 3 / 2 )) \
        || e2e_fail "killed: the header counts $counted of the $held bytes the file holds"
    check_notes "$wav" killed
    check_midi_within_wav "$wav" killed
    [ -f "${wav%.wav}.rec" ] || e2e_fail "killed: the take has no recording mark beside it"

    # 2. The next start mends the header and says so in the log (the header first set back to an
    # empty take's, so there is always something to mend), and removes the mark. A finished take
    # with a tag appended is left as it was.
    clear_header_sizes "$wav" || e2e_fail "killed: the header could not be set back"
    tagged="$recordings/tagged take.wav"
    tagged_take "$tagged" || e2e_fail "the tagged take could not be written"
    : > "${tagged%.wav}.rec"   # a stray mark beside it
    tagged_sum="$(sha256sum < "$tagged")"
    e2e_launch "$app"
    # The mend runs beside the start: its line is waited for (up to 10 s).
    for i in $(seq 1 100); do
        grep -q "Mended the take $(basename "$wav")" "$log" && break
        sleep 0.1
    done
    grep -q "Mended the take $(basename "$wav")" "$log" || e2e_fail "the start did not log the mended take"
    read -r total held counted riff rate <<< "$(wav_sizes "$wav")"
    echo "mended: $total bytes, $held after the header, the header counts $counted (RIFF $riff)"
    [ "$counted" -eq $(( held / 6 * 6 )) ] || e2e_fail "mended: the header counts $counted of $held bytes"
    [ "$riff" -eq $(( total - held - 8 + counted )) ] || e2e_fail "mended: RIFF size $riff for a file of $total bytes"
    [ ! -e "${wav%.wav}.rec" ] || e2e_fail "mended: the recording mark is still there"

    # The pass has looked at every file once it has named the tagged WAV (waited for up to 10 s).
    for i in $(seq 1 100); do
        grep -q "tagged take" "$log" && break
        sleep 0.1
    done

    # 3. A take killed 0.1 s after REC TAKE: its header is on the disk already.
    open_loops take-cut-off-at-once "$day_accent"
    click_at "$rec_take" 0.1
    kill -KILL "$app_pid"
    wait "$app_pid"
    grep "Mended the take\|tagged take" "$log"
    [ "$(sha256sum < "$tagged")" = "$tagged_sum" ] || e2e_fail "the start changed the finished WAV with an ID3v1 tag"
    [ "$(grep -c "tagged take" "$log")" -eq 1 ] && grep -q "Left tagged take.wav as it is" "$log" \
        || e2e_fail "the log does not say once that the finished WAV with an ID3v1 tag was left as it is"
    mkdir -p "$work/done"
    mv "$wav" "${wav%.wav}.mid" "$tagged" "$work/done/" 2> /dev/null
    at_once="$(ls -t "$recordings"/*.wav 2> /dev/null | head -n 1)"
    if [ -z "$at_once" ]; then
        e2e_fail "at once: no take was started"
    else
        read -r total held counted riff rate <<< "$(wav_sizes "$at_once")"
        echo "at once: $(basename "$at_once"): $total bytes, the header counts $counted of $held (RIFF $riff)"
        [ "${rate:-0}" -gt 0 ] || e2e_fail "at once: the take killed 0.1 s after REC TAKE is no WAV a reader opens"
        [ -f "${at_once%.wav}.rec" ] || e2e_fail "at once: the take has no recording mark beside it"
        e2e_launch "$app"
        for i in $(seq 1 100); do
            [ -e "${at_once%.wav}.rec" ] || break
            sleep 0.1
        done
        [ ! -e "${at_once%.wav}.rec" ] || e2e_fail "at once: the next start left the recording mark"
        read -r total held counted riff rate <<< "$(wav_sizes "$at_once")"
        [ "${rate:-0}" -gt 0 ] && [ "$counted" -eq $(( held / 6 * 6 )) ] \
            || e2e_fail "at once: after the next start the header counts $counted of $held bytes"
        e2e_quit_app "after a take killed at once"
        mv "$at_once" "$work/done/" 2> /dev/null
    fi
fi

# 4. kill -9 as soon as the take's MIDI file was written anew after the notes (its name then
# leads to a new file; looked at every 10 ms, for up to 10 s): the audio of that moment is in the
# WAV, and the MIDI ends no later than it. Three times, each a take of its own.
for run in 1 2 3; do
    record_take "at-snapshot-$run"
    [ -n "$wav" ] || continue
    mid="${wav%.wav}.mid"
    kill_at_midi_write "$app_pid" "$mid" || e2e_fail "at-snapshot-$run: no MIDI file was written within 10 s"
    wait "$app_pid"
    check_notes "$wav" "at-snapshot-$run"
    check_midi_within_wav "$wav" "at-snapshot-$run"
    mkdir -p "$work/done"
    mv "$wav" "$mid" "${wav%.wav}.rec" "$work/done/" 2> /dev/null
done

# 5. Two SIGINTs 10 ms apart: the orderly quit runs to its end.
saved_quits="$(grep -c "Quit; settings saved." "$log")"
record_take sigint
sleep 1
kill -INT "$app_pid"
sleep 0.01
if ! e2e_signal_and_wait "$app_pid" INT 10; then
    e2e_fail "sigint: still running 10 s after two SIGINTs"; kill -9 "$app_pid"
else
    echo "sigint: exit status $quit_status"
    [ "$quit_status" -eq 0 ] || e2e_fail "sigint: exit status $quit_status after two SIGINTs"
fi
[ "$(grep -c "Quit; settings saved." "$log")" -eq $(( saved_quits + 1 )) ] \
    || e2e_fail "sigint: the settings were not saved at quit"
grep -q "recording at quit: Saved" "$log" || e2e_fail "sigint: the log does not name the take saved at quit"
if [ -n "$wav" ]; then
    read -r total held counted riff rate <<< "$(wav_sizes "$wav")"
    echo "sigint: $(basename "$wav"): $total bytes, $held after the header, the header counts $counted (RIFF $riff)"
    [ "$counted" -eq "$held" ] && (( counted > rate * 6 )) || e2e_fail "sigint: the take is not whole"
    check_notes "$wav" sigint
    [ ! -e "${wav%.wav}.rec" ] || e2e_fail "sigint: the take closed whole kept its recording mark"
fi

[ "$e2e_failures" -eq 0 ] || cat "$log"
e2e_finish "e2e take-cut-off: a take killed keeps its MIDI, never past its audio, and is mended at the next start; two SIGINTs quit in order"
