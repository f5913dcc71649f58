#!/usr/bin/env bash
# End-to-end test of performance takes and loop sessions in the app, playing through the silent
# null output. By day, on the LOOPS page: REC TAKE, three notes on the on-screen keyboard, STOP;
# the take is a stereo 24-bit WAV with a MIDI file of the three notes beside it in the Recordings
# folder, and the display shows its waveform. A click on the waveform seeks the take (the playhead
# stands there) and PLAY plays it on from there (the playhead moves). "Loop the last take" from
# the tools sheet fills layer 1 with its first bar; SAVE writes a session folder; NEW empties the layer and LOAD
# brings it back with the same audio. By night the take is listened to again from TAKES.
# Screenshots of each state (and of every failure) are kept in the artifacts folder
# (looper-takes-*.png).
set -uo pipefail

app="${1:?usage: looper-takes.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/looper-lib.sh"

e2e_app_begin

recordings="$HOME/Documents/Velquorin/Recordings"
sessions="$HOME/Documents/Velquorin/Sessions"
white_index=(14 16 18)   # C3, E3, G3

e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="0" orreryView="0"/>'
e2e_launch "$app"
open_loops looper-takes-day "$day_accent"

# A take of three notes, 0.5 s apart.
click_at "$rec_take" 0.5
play_white_keys "${white_index[@]}"
e2e_screenshot "$artifacts/looper-takes-day-recording.png"
sleep 0.5
click_at "$rec_take" 1.5

wav="$(ls "$recordings"/*.wav 2> /dev/null | head -n 1)"
if [ -z "$wav" ]; then
    e2e_fail "the take wrote no WAV file"
else
    python3 - "$here" "$wav" "${wav%.wav}.mid" <<'PYTHON' || e2e_fail "the take's WAV or MIDI is not what was played"
import struct, sys

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, sys.argv[1])
import smf_read

wav = open(sys.argv[2], "rb").read()
assert wav[:4] == b"RIFF" and wav[8:12] == b"WAVE", "not a WAV file"
pos, fmt, frames = 12, None, 0
while pos + 8 <= len(wav):
    chunk, size = wav[pos:pos + 4], struct.unpack("<I", wav[pos + 4:pos + 8])[0]
    if chunk == b"fmt ":
        fmt = struct.unpack("<HHIIHH", wav[pos + 8:pos + 24])
    if chunk == b"data":
        frames = size // 6
        break
    pos += 8 + size + (size & 1)
assert fmt is not None, "no format chunk"
channels, rate, bits = fmt[1], fmt[2], fmt[5]
print("take:", channels, "channels,", rate, "Hz,", bits, "bits,", frames / rate, "s")
assert (channels, bits) == (2, 24), (channels, bits)
assert 1.5 < frames / rate < 10, frames / rate

tempo, ons, _ = smf_read.read(sys.argv[3])
ons = [note for _, note in ons]
print("take notes:", ons)
assert ons == [48, 52, 55], ons
PYTHON
fi

# The take view shows the take's waveform.
shot="$artifacts/looper-takes-day-take.png"
wait_strip_filled "$shot" "$day_card" || e2e_fail "day: the take's waveform is not shown"

# A click at the middle of the waveform seeks there; PLAY plays on from there.
seek_x=$(( strip_left + strip_width / 2 ))
click_at "$seek_x $strip_y" 0.2
shot="$artifacts/looper-takes-day-sought.png"
e2e_wait_canvas_pixel "$shot" "$wid" $(( seek_x + 1 )) 191 "$day_accent" 40 10 > "$work/why" \
    || e2e_fail "day: the playhead is not where the take was sought: $(cat "$work/why")"
click_at "$play" 0.2
e2e_crop_canvas "$wid" 13 188 708 176 "$work/wave-a.png"
sleep 0.5
e2e_crop_canvas "$wid" 13 188 708 176 "$work/wave-b.png"
moved="$(e2e_changed_pixels "$work/wave-a.png" "$work/wave-b.png" 10)"
[ "${moved:-0}" -gt 20 ] || e2e_fail "day: the take does not play on from the seek ($moved pixels changed)"
click_at "$play" 0.4

# "Loop the last take" (the tools sheet's ninth choice) into layer 1, one bar long (the length
# list opens on "4 bars": two up), so the take's sound spans the layer.
click_at "$length_box" 0.6
xdotool key Up Up Return
sleep 0.4
click_at "$tools" 0.8
choose_in_sheet 12 9 then
e2e_screenshot "$artifacts/looper-takes-day-layers.png"
choose_in_sheet 4 1
shot="$artifacts/looper-takes-day-looped.png"
wait_strip_filled "$shot" "$day_card" || e2e_fail "day: the looped take does not fill layer 1"

# SAVE, NEW (the tools sheet's fourth choice and its question), LOAD.
click_at "$save" 1.0
folder="$(ls -d "$sessions"/*/ 2> /dev/null | head -n 1)"
if [ -z "$folder" ] || [ ! -f "$folder/session.json" ] || [ ! -f "$folder/loop-1.wav" ]; then
    e2e_fail "SAVE wrote no session folder with session.json and loop-1.wav"
fi
[ -z "$(ls -A "$sessions" | grep '^\.')" ] || e2e_fail "SAVE left a temporary folder"

click_at "$tools" 0.8
choose_in_sheet 12 4
xdotool key Down Return
sleep 0.8
shot="$artifacts/looper-takes-day-new.png"
e2e_screenshot "$shot"
[ "$(strip_reach "$shot" "$day_card")" -lt 30 ] || e2e_fail "day: NEW left the layer filled"

click_at "$load" 0.8
e2e_screenshot "$artifacts/looper-takes-day-sessions.png"
choose_in_sheet 1 1
shot="$artifacts/looper-takes-day-loaded.png"
wait_strip_filled "$shot" "$day_card" || e2e_fail "day: LOAD did not bring layer 1 back"

e2e_quit_app day

# Night: the take again, chosen from TAKES, playing in the take view.
e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="1" orreryView="0"/>'
e2e_launch "$app"
open_loops looper-takes-night "$night_accent"
click_at "$takes" 0.8
choose_in_sheet 1 1
shot="$artifacts/looper-takes-night-take.png"
e2e_wait_canvas_pixel "$shot" "$wid" 600 172 "$night_card" 12 10 > "$work/why" || e2e_fail "night: $(cat "$work/why")"
wait_strip_filled "$shot" "$night_card" || e2e_fail "night: the take's waveform is not shown"
click_at "$takes" 0.4   # stops the listening
e2e_quit_app night

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e looper takes: a take of three notes is a 24-bit stereo WAV with its MIDI, shown, sought, played and looped into a layer; a session saves, NEW empties it and LOAD brings it back; by day and by night"
