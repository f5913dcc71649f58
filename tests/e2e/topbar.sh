#!/usr/bin/env bash
# End-to-end test of the editor's shell in the app: the computer keyboard ("a" plays and lights
# note 48 and the level meter, "x" moves the bracket, the octave label stays on the keyboard at
# octave 1, a key held across an octave move leaves no note behind), the space bar toggling PLAY,
# INIT undone by one Ctrl-Z with a DAY/NIGHT switch in between that writes no undo step, and SAVE
# PATCH and LOAD PATCH through the framework's own dialogs (a text file refused, the saved patch
# restored). Screenshots of each state (and of
# every failure) are kept in the artifacts folder (topbar-*.png).
set -uo pipefail

app="${1:?usage: topbar.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

night_paper=0E1220; night_accent=D97A58; day_paper=EDDCCB

# The orrery view's keyboard: (8, 886, 1284, 66), 49 white keys from C1 (note 24). White key k
# (counted from C1) starts at 8 + k * 1284 / 49; 6 px into a C key, at y 925, lies left of its
# black key, below the octave label and above the key's own "C" caption.
white_key_x() { awk -v k="$1" 'BEGIN { printf "%d\n", 8 + k * 1284 / 49 + 6 }'; }
key48_x="$(white_key_x 14)"; key60_x="$(white_key_x 21)"; key_y=925
# The bracket's top line runs along y 887 over the seventeen keys: from C3 at octave 4, from C4
# at octave 5. These points lie under one span and not the other.
bracket_y=887; low_span_x=450; high_span_x=760

# True when some pixel near canvas point ($2, $3) of the screenshot $1 is within 70 of colour $4
# (the bracket's thin line is the accent blended with the paper).
shows_near() { [ "$(e2e_canvas_nearest "$1" "$wid" "$2" "$3" "$4")" -le 70 ]; }

# Takes screenshots into $1 for up to $2 seconds until the command "$3 ..." (given the screenshot
# as its first argument) succeeds.
wait_until() {
    local shot="$1" timeout="$2" i
    shift 2
    for i in $(seq 1 $(( timeout * 4 ))); do
        e2e_screenshot "$shot"
        "$@" "$shot" && return 0
        sleep 0.25
    done
    return 1
}
# A held key is drawn in the accent over the paper; an idle white key is the paper itself.
lit() { [ "$(e2e_canvas_reach "$1" "$wid" "$2" "$key_y" "$night_paper")" -ge 60 ]; }
unlit() { ! lit "$@"; }
key48_lit() { lit "$1" "$key48_x"; }
keys_unlit() { unlit "$1" "$key48_x" && unlit "$1" "$key60_x"; }
meter_lit() { [ "$(e2e_canvas_reach "$1" "$wid" 478 18 "$night_paper")" -ge 40 ]; }
bracket_low() { shows_near "$1" "$low_span_x" "$bracket_y" "$night_accent" && ! shows_near "$1" "$high_span_x" "$bracket_y" "$night_accent"; }
bracket_high() { shows_near "$1" "$high_span_x" "$bracket_y" "$night_accent" && ! shows_near "$1" "$low_span_x" "$bracket_y" "$night_accent"; }
paper_is() { e2e_canvas_pixel_is "$2" "$wid" 200 120 "$1" 36 > /dev/null; }

# The knobs of the orrery's two rings, (240, 56) to (1040, 856) on the canvas, cut from the
# screenshot $1 into $2 (the status line, the map's marker and the meter lie outside). The sky's
# animated sun and its particles, within 180 px of the centre (650, 466), are painted over.
ring_crop() {
    local sx sy
    read -r sx sy <<< "$(e2e_canvas_to_screen "$wid" 240 56)"
    convert "$1" -crop "800x800+$sx+$sy" +repage -fill black -draw "circle 410,410 590,410" "$2"
}
# Pixels of the rings that differ between screenshots $1 and $2.
ring_change() {
    ring_crop "$1" "$work/ring-a.png"
    ring_crop "$2" "$work/ring-b.png"
    e2e_changed_pixels "$work/ring-a.png" "$work/ring-b.png" 10
}

# The pointer rests outside the window, where no control shows a tooltip.
park_pointer() { e2e_pointer_to 4 4; }

#===============================================================================================
# A fresh start: the keys play without a click in the window first.
e2e_launch "$app"
sleep 1.5
park_pointer
shot="$artifacts/topbar-keys-start.png"
wait_until "$shot" 10 bracket_low || e2e_fail "at start the bracket is not over C3 to F4"
keys_unlit "$shot" || e2e_fail "a key is lit before any was played"

xdotool windowfocus --sync "$wid" keydown a
shot="$artifacts/topbar-key-a.png"
wait_until "$shot" 5 key48_lit || e2e_fail "\"a\" does not light note 48"
wait_until "$shot" 5 meter_lit || e2e_fail "the level meter does not light while \"a\" plays"
xdotool keyup a
wait_until "$artifacts/topbar-key-a-released.png" 5 keys_unlit || e2e_fail "note 48 stays lit after \"a\" came up"

e2e_keys "$wid" x
wait_until "$artifacts/topbar-octave-5.png" 5 bracket_high || e2e_fail "\"x\" does not move the bracket up an octave"

e2e_keys "$wid" z
wait_until "$artifacts/topbar-octave-4.png" 5 bracket_low || e2e_fail "\"z\" does not move the bracket back"

# At octave 1 the span starts below the keyboard's lowest key: the octave label ("keys C0")
# moves onto the keyboard's left end, (8, 896, 96, 15), where at octave 4 only keys show.
e2e_crop_canvas "$wid" 8 896 96 15 "$work/label-area-4.png"
e2e_keys "$wid" z z z
e2e_wait_area_change 8 896 96 15 "$work/label-area-4.png" 150 "$work/label-area-1.png" \
    || e2e_fail "at octave 1 the octave label is not on the keyboard's left end"
e2e_screenshot "$artifacts/topbar-octave-1.png"
e2e_keys "$wid" x x x
wait_until "$artifacts/topbar-octave-4-again.png" 5 bracket_low || e2e_fail "\"x\" does not bring the bracket back from octave 1"

# "a" held while x moves the keys up: note 48 lies outside the new span and no key of it ends
# the note, yet nothing stays held once "a" comes up.
xdotool windowfocus --sync "$wid" keydown a
wait_until "$artifacts/topbar-key-a-again.png" 5 key48_lit || e2e_fail "\"a\" does not light note 48 again"
xdotool key x
sleep 0.5
xdotool keyup a
wait_until "$artifacts/topbar-octave-move-held.png" 5 keys_unlit || e2e_fail "a note stays held after an octave move"
e2e_keys "$wid" z

# The space bar: PLAY lights and reads STOP, and back.
e2e_crop_canvas "$wid" 550 13 50 22 "$work/play-0.png"
# On a loaded machine the key can take a while to reach the window: the button is read again
# every quarter second for up to five seconds.
play_button_is() {
    local want="$1" out="$2" i
    for i in $(seq 1 20); do
        e2e_crop_canvas "$wid" 550 13 50 22 "$out"
        if e2e_same_image "$work/play-0.png" "$out"; then
            [ "$want" = idle ] && return 0
        else
            [ "$want" = changed ] && return 0
        fi
        sleep 0.25
    done
    return 1
}
e2e_keys "$wid" space
play_button_is changed "$work/play-1.png" || e2e_fail "space does not change the PLAY button"
e2e_screenshot "$artifacts/topbar-playing.png"
e2e_keys "$wid" space
play_button_is idle "$work/play-2.png" || e2e_fail "a second space does not bring PLAY back"

if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_fail "keys: still running 10 s after its window was closed"; kill -9 "$app_pid"
fi
wait "$app_pid" || e2e_fail "keys: exit status $?"

#===============================================================================================
# A patch away from the defaults: INIT, DAY, Ctrl-Z, NIGHT; then the patch files.
e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="1" orreryView="1">
  <PARAM id="filt_cutoff" value="6000.0"/><PARAM id="filt_reso" value="8.0"/>
  <PARAM id="aenv_attack" value="2.0"/><PARAM id="osc1_level" value="0.2"/></Morvanel>'
e2e_launch "$app"
sleep 1.5
park_pointer
sleep 1
e2e_screenshot "$artifacts/topbar-patch.png"

e2e_canvas_click "$wid" 626 24     # INIT
park_pointer
sleep 1.5
e2e_screenshot "$artifacts/topbar-init.png"
init_change="$(ring_change "$artifacts/topbar-patch.png" "$artifacts/topbar-init.png")"
echo "INIT changed $init_change pixels of the rings"
[ "${init_change:-0}" -ge 400 ] || e2e_fail "INIT changed only $init_change pixels"

e2e_canvas_click "$wid" 677 24     # DAY
park_pointer
wait_until "$artifacts/topbar-init-day.png" 5 paper_is "$day_paper" || e2e_fail "DAY does not turn the paper"

e2e_keys "$wid" ctrl+z
sleep 1.5
shot="$artifacts/topbar-undo-day.png"
e2e_screenshot "$shot"
paper_is "$day_paper" "$shot" || e2e_fail "Ctrl-Z undid the ink: the switch wrote an undo step"

e2e_canvas_click "$wid" 677 24     # NIGHT
park_pointer
wait_until "$artifacts/topbar-undo.png" 5 paper_is "$night_paper" || e2e_fail "NIGHT does not turn the paper back"
sleep 1
e2e_screenshot "$artifacts/topbar-undo.png"
undo_change="$(ring_change "$artifacts/topbar-patch.png" "$artifacts/topbar-undo.png")"
echo "after Ctrl-Z $undo_change pixels of the rings differ from the patch"
[ "${undo_change:-999999}" -le $(( init_change / 5 )) ] \
    || e2e_fail "one Ctrl-Z does not bring the knobs back ($undo_change pixels differ, INIT changed $init_change)"

# Presses Return in dialog window $1 (titled $2) every 2 s until it has gone, for at most 10 s: on
# a loaded machine the first key can arrive before the dialog's file box has the focus.
return_until_gone() {
    local dialog="$1" title="$2" i
    for i in 1 2 3 4 5; do
        xdotool getwindowname "$dialog" > /dev/null 2>&1 && xdotool windowfocus --sync "$dialog" key Return 2> /dev/null
        e2e_window_gone "$title" 2 && return 0
    done
    return 1
}

# SAVE PATCH: the dialog proposes patch.velquorin in Documents/Velquorin/Patches; Return saves.
patches="$HOME/Documents/Velquorin/Patches"
e2e_canvas_click "$wid" 1148 24
dialog="$(e2e_find_window "Save Velquorin patch" 10)"
if [ -n "$dialog" ]; then
    sleep 0.5
    e2e_screenshot "$artifacts/topbar-save-dialog.png"
    return_until_gone "$dialog" "Save Velquorin patch" || e2e_fail "the save dialog stayed open"
    for i in $(seq 1 20); do [ -s "$patches/patch.velquorin" ] && break; sleep 0.25; done
else
    e2e_fail "SAVE PATCH opened no dialog"
fi
if [ -s "$patches/patch.velquorin" ]; then
    [ "$(head -c 4 "$patches/patch.velquorin")" = "VC2!" ] || e2e_fail "the patch file does not start with VC2!"
    grep -aq 'id="filt_cutoff" value="6000' "$patches/patch.velquorin" || e2e_fail "the patch file does not hold the knobs"
else
    e2e_fail "SAVE PATCH wrote no file"
fi

# INIT again, then LOAD PATCH of a text file and of a 20 MiB file: refused, nothing changes.
xdotool windowfocus --sync "$wid"
e2e_canvas_click "$wid" 626 24
park_pointer
sleep 1.5
e2e_screenshot "$artifacts/topbar-init-again.png"
echo "a shopping list, not a patch" > "$patches/notes.velquorin"
truncate -s 20M "$patches/big.velquorin"

# Loads patch file $1 through LOAD PATCH's dialog. The button is clicked once more (a pixel to the
# right, so the pointer moves) when no dialog has come after 10 s: on a loaded machine a click can
# arrive while the last dialog is still being taken down.
load_patch() {
    local dialog="" attempt i
    for attempt in 0 1; do
        xdotool windowfocus --sync "$wid"
        e2e_canvas_click "$wid" $(( 1246 + attempt )) 24
        dialog="$(e2e_find_window "Load Velquorin patch" 10)"
        [ -n "$dialog" ] && break
    done
    if [ -z "$dialog" ]; then e2e_fail "LOAD PATCH opened no dialog"; return 1; fi
    sleep 0.5
    # The dialog's file name box runs along its foot, 63 px above the bottom edge.
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove --sync $(( X + WIDTH / 2 )) $(( Y + HEIGHT - 63 )) click 1
    xdotool type "$1"
    e2e_screenshot "$artifacts/topbar-load-dialog.png"
    return_until_gone "$dialog" "Load Velquorin patch" || e2e_fail "the load dialog stayed open"
    park_pointer
    sleep 1.5
}
for refused in notes.velquorin big.velquorin; do
    load_patch "$refused"
    e2e_screenshot "$artifacts/topbar-refused-$refused.png"
    refused_change="$(ring_change "$artifacts/topbar-init-again.png" "$artifacts/topbar-refused-$refused.png")"
    [ "${refused_change:-999999}" -le $(( init_change / 5 )) ] || e2e_fail "loading $refused changed the window ($refused_change pixels)"
done
grep -q "was refused" "$MORVANEL_LOG_DIR/velquorin.log" || e2e_fail "the refused text file left no line in the log"

load_patch patch.velquorin
e2e_screenshot "$artifacts/topbar-loaded.png"
loaded_change="$(ring_change "$artifacts/topbar-patch.png" "$artifacts/topbar-loaded.png")"
echo "after LOAD PATCH $loaded_change pixels of the rings differ from the patch"
[ "${loaded_change:-999999}" -le $(( init_change / 5 )) ] || e2e_fail "LOAD PATCH does not bring the knobs back ($loaded_change pixels differ)"

if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_fail "patch: still running 10 s after its window was closed"; kill -9 "$app_pid"
fi
wait "$app_pid" || e2e_fail "patch: exit status $?"

cutoff="$(e2e_settings_tool param "$settings" filt_cutoff)"
attack="$(e2e_settings_tool param "$settings" aenv_attack)"
awk -v c="$cutoff" -v a="$attack" 'BEGIN { exit !(c > 5999 && c < 6001 && a > 1.999 && a < 2.001) }' \
    || e2e_fail "the saved state after LOAD PATCH holds cutoff $cutoff and attack $attack"

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e topbar: \"a\" plays note 48 and lights the meter, z/x move the bracket, no note stays held across an octave move, space toggles PLAY, one Ctrl-Z undoes INIT across a DAY/NIGHT switch that writes no undo step, SAVE PATCH and LOAD PATCH through the dialogs, a text file and a 20 MiB file refused"
