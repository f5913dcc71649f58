#!/usr/bin/env bash
# End-to-end: a take on a disk that fills up. The Recordings folder is a small file system of its
# own (1 MiB, a few seconds of a take). REC TAKE, two notes, and the take runs until the disk is
# full: it stops at once by itself with one sentence ("The disk is full; the take was kept up to
# m:ss."), its WAV header counts every frame the file holds, its MIDI file beside it holds the two
# notes and ends where the audio ends, and no recording mark is left. With the disk full to the
# last byte, REC TAKE is refused with a sentence and leaves no file. The app then quits in order.
set -uo pipefail

app="${1:?usage: take-full-disk.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/looper-lib.sh"

takes_begin

mkdir -p "$recordings"
if ! mount -t tmpfs -o size=1m tmpfs "$recordings" 2> "$work/mount.err"; then
    echo "FAIL: a small file system for the takes could not be mounted: $(cat "$work/mount.err")"
    echo "0 passed, 1 failed"; exit 1
fi
trap 'e2e_cleanup; umount "$recordings" 2> /dev/null; rm -rf "$work"' EXIT

e2e_launch "$app"
open_loops take-full-disk "$day_accent"
click_at "$rec_take" 0.5
play_white_keys "${white_index[@]}"

# The take stops by itself once the disk is full (1 MiB is under 4 s of a take): waited for up to
# 30 s.
for i in $(seq 1 300); do
    grep -q "Take stopped: " "$log" && break
    sleep 0.1
done
e2e_screenshot "$artifacts/take-full-disk-stopped.png"
stopped="$(grep "Take stopped: " "$log" | head -n 1)"
echo "log: $stopped"
case "$stopped" in
    *"Take stopped: The disk is full; the take was kept up to 0:0"[1-9]". ("*) ;;
    "") e2e_fail "the take did not stop when the disk was full" ;;
    *) e2e_fail "the take stopped with another sentence" ;;
esac

wav="$(ls "$recordings"/*.wav 2> /dev/null | head -n 1)"
if [ -z "$wav" ]; then
    e2e_fail "no take on the disk"
else
    read -r total held counted riff rate <<< "$(wav_sizes "$wav")"
    echo "take: $(basename "$wav"): $total bytes, $held after the header, the header counts $counted (RIFF $riff)"
    (( rate > 0 && counted > rate * 6 )) || e2e_fail "the header counts $counted bytes, not a second of audio"
    [ "$counted" -eq "$held" ] && [ $(( held % 6 )) -eq 0 ] || e2e_fail "the header counts $counted of the $held bytes the file holds"
    [ "$riff" -eq $(( total - 8 )) ] || e2e_fail "RIFF size $riff for a file of $total bytes"
    [ ! -e "${wav%.wav}.rec" ] || e2e_fail "the take kept its recording mark"
    sleep 1
    [ "$(stat -c %s "$wav")" -eq "$total" ] || e2e_fail "the take's file still grows after it stopped"

    if [ ! -f "${wav%.wav}.mid" ]; then
        e2e_fail "no MIDI file beside the take"
    else
        read -r first second end_ms <<< "$(midi_notes_and_end "${wav%.wav}.mid")"
        wav_ms=$(( held / 6 * 1000 / rate ))
        echo "MIDI notes: $first $second, last event at $end_ms ms; the audio ends at $wav_ms ms"
        [ "$first $second" = "48 55" ] || e2e_fail "the MIDI file holds the notes '$first $second', not '48 55'"
        (( end_ms >= wav_ms - 20 && end_ms <= wav_ms + 2 )) || e2e_fail "the MIDI file ends at $end_ms ms, the audio at $wav_ms ms"
    fi
fi

# The disk full to its last byte: a new take is refused with a sentence and leaves no file.
head -c 2M /dev/zero > "$recordings/filler" 2> /dev/null
takes_before="$(ls "$recordings" | wc -l)"
click_at "$rec_take" 1
e2e_screenshot "$artifacts/take-full-disk-refused.png"
grep -q "Could not start the take .*: The disk is full; the take could not start." "$log" \
    || e2e_fail "REC TAKE on a full disk was not refused with its sentence"
[ "$(ls "$recordings" | wc -l)" -eq "$takes_before" ] || e2e_fail "the refused take left files: $(ls "$recordings")"

e2e_quit_app "quit after a full disk"
[ "$e2e_failures" -eq 0 ] || cat "$log"
e2e_finish "e2e take-full-disk: a take on a full disk stops at once with one sentence, whole to its last frame with its MIDI"
