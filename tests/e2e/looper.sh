#!/usr/bin/env bash
# End-to-end test of the looper page in the app, playing through the silent null output: by day,
# open the LOOPS tab, choose one bar and 1ST NOTE, press REC LOOP and play three notes on the
# on-screen keyboard; the layer fills (its overview shows in the display), plays (the playhead
# moves) and its MIDI, exported from the tools sheet as "Layer 1.mid" in the Exports folder, holds
# the three notes at the spacing they were played, inside one bar. Then MUTE, UNDO (the layer
# empties), UNDO again (it returns), X (it empties) and NEW (UNDO brings nothing back). By night
# the page is shown once more, then switched to DAY: the session name takes the day ink.
# Screenshots of each state (and of every failure) are kept in the artifacts folder (looper-*.png).
set -uo pipefail

app="${1:?usage: looper.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/looper-lib.sh"

e2e_app_begin

# Three white keys of the on-screen keyboard (C3, E3, G3).
notes=(48 52 55); white_index=(14 16 18)

e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="0" orreryView="0"/>'
e2e_launch "$app"
open_loops looper-day-empty "$day_accent"
[ "$(strip_reach "$shot" "$day_card")" -lt 30 ] || e2e_fail "day: the empty layer's display is not bare"
# The display's card, the page's shadow around the strips, the selected first layer in ink.
e2e_check_points "$shot" day "$day_card" 8 "300,300,$day_card,8" "10,400,$day_shadow,8" "30,744,$day_ink,30"

# One bar (the length list opens on "4 bars": two up), then 1ST NOTE, then REC LOOP.
click_at "$length_box" 0.6
e2e_screenshot "$artifacts/looper-length-list.png"
xdotool key Up Up Return
sleep 0.4
click_at "$count_in"
click_at "$rec_loop" 0.6
e2e_screenshot "$artifacts/looper-day-armed.png"

# Three notes 0.7 s apart; the capture begins on the first.
played=()
for i in 0 1 2; do
    read -r sx sy <<< "$(e2e_canvas_to_screen "$wid" "$(key_x "${white_index[$i]}")" 935)"
    e2e_pointer_to "$sx" "$sy"
    played+=("$(date +%s%N)")
    xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
    sleep 0.55
done

# The loop is one bar (2.5 s at the default 96 BPM) from the first note; give it time, then look.
sleep 3.5
shot="$artifacts/looper-day-layer.png"
e2e_screenshot "$shot"
reach="$(strip_reach "$shot" "$day_card")"
[ "$reach" -ge 40 ] || e2e_fail "day: the captured layer shows no overview (reach $reach)"
sleep 0.3
e2e_screenshot "$work/later.png"
e2e_crop_canvas "$wid" 13 188 708 528 "$work/strip-a.png"
sleep 0.45
e2e_crop_canvas "$wid" 13 188 708 528 "$work/strip-b.png"
moved="$(e2e_changed_pixels "$work/strip-a.png" "$work/strip-b.png" 10)"
[ "${moved:-0}" -gt 20 ] || e2e_fail "day: the loop's playhead does not move ($moved pixels changed)"

# The tools sheet's eleventh choice is "Share this layer's MIDI".
exported="$HOME/Documents/Velquorin/Exports/Layer 1.mid"
click_at "$tools" 0.8
e2e_screenshot "$artifacts/looper-day-tools.png"
choose_in_sheet 12 11
dialog="$(e2e_find_window "Export performance" 10)"
if [ -n "$dialog" ]; then
    sleep 0.5
    e2e_screenshot "$artifacts/looper-export-dialog.png"
    xdotool windowfocus --sync "$dialog" key Escape
    sleep 0.5
else
    e2e_fail "the export offered no save dialog"
fi

if [ -s "$exported" ]; then
    python3 - "$here" "$exported" "${played[@]}" <<'PYTHON' || e2e_fail "Layer 1.mid does not hold the notes played"
import sys

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, sys.argv[1])
import smf_read

played = [int(t) / 1e9 for t in sys.argv[3:]]
tempo, ons, last = smf_read.read(sys.argv[2])
assert tempo is not None, "no tempo event"
seconds_per_tick = tempo / 1e6 / 960
bar = 4 * 960
print("tempo", 60e6 / tempo, "BPM; notes", ons, "; last event at tick", last)
assert [note for _, note in ons] == [48, 52, 55], ons
# One bar: the closing events stand on the loop's last sample.
assert bar - 5 <= last <= bar, last
# The notes keep the spacing they were played at (what the clicks took, give or take 0.25 s).
for k in (1, 2):
    heard = (ons[k][0] - ons[k - 1][0]) * seconds_per_tick
    pressed = played[k] - played[k - 1]
    assert abs(heard - pressed) < 0.25, (k, heard, pressed)
PYTHON
else
    e2e_fail "the export wrote no $exported"
fi

# MUTE lights; UNDO empties the layer, UNDO again brings it back, X empties it.
xdotool windowfocus --sync "$wid"
click_at "$mute" 0.6
shot="$artifacts/looper-day-muted.png"
e2e_screenshot "$shot"
e2e_canvas_pixel_is "$shot" "$wid" 20 780 "$day_ink" 40 > "$work/why" || e2e_fail "MUTE is not lit: $(cat "$work/why")"
click_at "$undo" 0.6
shot="$artifacts/looper-day-undone.png"
e2e_screenshot "$shot"
[ "$(strip_reach "$shot" "$day_card")" -lt 30 ] || e2e_fail "UNDO left the layer filled"
click_at "$undo" 0.6
e2e_screenshot "$shot"
[ "$(strip_reach "$shot" "$day_card")" -ge 40 ] || e2e_fail "the second UNDO did not bring the layer back"
click_at "$clear" 0.6
shot="$artifacts/looper-day-cleared.png"
e2e_screenshot "$shot"
[ "$(strip_reach "$shot" "$day_card")" -lt 30 ] || e2e_fail "X left the layer filled"

# UNDO brings the cleared layer back; NEW (the tools sheet's fourth choice, row 1 right, then
# its one-item question) empties every layer for good: UNDO has nothing left to bring back.
click_at "$undo" 0.6
click_at "$tools" 0.8
choose_in_sheet 12 4
e2e_screenshot "$artifacts/looper-day-new-question.png"
xdotool key Down Return
sleep 0.6
click_at "$undo" 0.6
shot="$artifacts/looper-day-new.png"
e2e_screenshot "$shot"
[ "$(strip_reach "$shot" "$day_card")" -lt 30 ] || e2e_fail "NEW left a layer that UNDO brings back"

e2e_quit_app day

# Night: the page in the night ink.
e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="1" orreryView="0"/>'
e2e_launch "$app"
open_loops looper-night "$night_accent"
e2e_check_points "$shot" night "$night_card" 8 "300,300,$night_card,8" "10,400,$night_shadow,8" "30,744,$night_ink,30"
[ "$(strip_reach "$shot" "$night_card")" -lt 30 ] || e2e_fail "night: the empty layer's display is not bare"

# DAY: the session name, written in the night ink, is redrawn in the day ink (the night ink is
# nearly the day paper). Its text lies at the left of the field, canvas (72, 818, 120, 24).
e2e_canvas_click "$wid" 677 24
shot="$artifacts/looper-night-then-day.png"
e2e_wait_canvas_pixel "$shot" "$wid" 300 300 "$day_card" 8 10 > "$work/why" || e2e_fail "DAY: $(cat "$work/why")"
read -r sx sy <<< "$(e2e_canvas_to_screen "$wid" 72 818)"
inked="$(e2e_area_distances "$shot" "$sx" "$sy" 120 24 "$day_ink" | awk '$2 <= 60 { n++ } END { print n + 0 }')"
[ "$inked" -ge 15 ] || e2e_fail "DAY: the session name is not in the day ink ($inked pixels)"
e2e_quit_app night

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e looper: a one-bar loop played on the on-screen keyboard fills its layer, plays, exports as Layer 1.mid with the notes played, and mutes, undoes, clears and starts anew; the page by day and by night"
