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

# The take stops by itself once the disk is full (1 MiB is under 4 s of a take), whole to its last
# frame: the header counts all the file holds.
check_refused_take take-full-disk "The disk is full; the take was kept up to 0:0[1-9]."
if [ -n "$wav" ]; then
    read -r total _ counted _ <<< "$(wav_sizes "$wav")"
    [ "$counted" -eq "$held" ] || e2e_fail "the take ends in part of a frame"
    sleep 1
    [ "$(stat -c %s "$wav")" -eq "$total" ] || e2e_fail "the take's file still grows after it stopped"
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
