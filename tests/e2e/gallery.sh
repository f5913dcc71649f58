#!/usr/bin/env bash
# End-to-end test of the theme: start the widget gallery under Xvfb, check where its canvas sits,
# check the paper and the frame by day, switch to night with a click on its theme button, check
# again, open a combo box's menu (its paper, selected row and ink checked) and a tooltip, and keep
# screenshots of each state in the artifacts folder. On the gallery's second page: parameter
# sections with a live arc and a control that lights up when its switch is turned on, the choice
# sheet (a choice clicked, Done, Esc, the veil) and the note picker (an octave up and a note
# picked, the veil), by day and by night. Closing the window must end the program within 10 s.
set -uo pipefail

gallery="${1:?usage: gallery.sh path/to/velquorin_widget_gallery}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/canvas-lib.sh"

e2e_begin
e2e_launch_window "$gallery" "Velquorin widget gallery"

failures=0
fail() { echo "FAIL: $*"; failures=$(( failures + 1 )); }

# Canvas points (the gallery's 1000 x 820 canvas is drawn unscaled).
paper_point=(700 300)      # bare paper inside the "sliders" section
frame_point=(6 400)        # the outer rule of the canvas frame: 0.9 of the pixel in ink
inside_frame_point=(7 400) # between the two rules
theme_button=(677 24)
long_combo=(300 378)
short_combo=(118 378)
first_knob=(76 170)
tooltip_point=(105 181)    # inside the tooltip that opens 24 right and 6 below the pointer
# The short combo's menu (Plate, Cavity selected, Room) opens in rows of about 21 below it from
# y 393, the long one's (the FACTORY heading, Solar Corona selected, a longer name, Tide) from 396.
short_menu_paper=(150 404); short_menu_selected=(150 425); short_menu_text=(62 404)
long_menu_paper=(380 474); long_menu_selected=(380 430); long_menu_text=(289 453)

day_paper=EDDCCB; night_paper=0E1220
day_card=E2C8B3; night_card=171C2E; day_ink=2A1C1C; night_ink=E6DCC4
day_frame=3D2F2D; night_frame=D0C8B3 # ink at 0.9 over paper

# The window reports where its canvas sits; the helpers must agree.
for i in $(seq 1 50); do grep -q '^canvas-offset ' "$work/app.out" && break; sleep 0.1; done
reported="$(sed -n 's/^canvas-offset \([0-9]*\) \([0-9]*\)$/\1 \2/p' "$work/app.out")"
expected_offset="$E2E_WINDOW_BORDER $(( E2E_WINDOW_BORDER + E2E_TITLE_BAR ))"
[ "$reported" = "$expected_offset" ] || fail "canvas offset is '$reported', the helpers assume '$expected_offset'"

# Paper grain shifts the ground by a few levels, so paper is compared within 16.
check_theme() {
    local name="$1" paper="$2" frame="$3"
    local shot="$artifacts/gallery-$name.png"
    e2e_wait_canvas_pixel "$shot" "$wid" "${paper_point[@]}" "$paper" 16 10 || fail "$name: paper"
    e2e_canvas_pixel_is "$shot" "$wid" "${frame_point[@]}" "$frame" 24 || fail "$name: frame rule"
    e2e_canvas_pixel_is "$shot" "$wid" "${inside_frame_point[@]}" "$paper" 16 || fail "$name: inside the frame"
}

# Opens the menu of the combo box at canvas ($2, $3) and checks it in the theme's popup look:
# paper at ($4, $5) inside a row that is not selected, the selected row on the card colour at
# ($6, $7), an item's name in ink near ($8, $9) (a thin stroke: within 48). $10, $11 and $12:
# paper, card and ink.
open_menu() {
    local name="$1" shot="$artifacts/gallery-$1-menu.png"
    e2e_canvas_click "$wid" "$2" "$3"
    e2e_wait_canvas_pixel "$shot" "$wid" "$4" "$5" "${10}" 4 10 > "$work/why" \
        || fail "$name menu: not on the paper: $(cat "$work/why")"
    e2e_canvas_pixel_is "$shot" "$wid" "$6" "$7" "${11}" 4 > "$work/why" \
        || fail "$name menu: the selected row: $(cat "$work/why")"
    [ "$(e2e_canvas_nearest "$shot" "$wid" "$8" "$9" "${12}")" -le 48 ] \
        || fail "$name menu: no item name in ink near ($8, $9)"
    xdotool key Escape
    sleep 0.5
}

# Day.
check_theme day "$day_paper" "$day_frame"
open_menu day "${short_combo[@]}" "${short_menu_paper[@]}" "${short_menu_selected[@]}" "${short_menu_text[@]}" \
    "$day_paper" "$day_card" "$day_ink"

# Night, by a click on the theme button.
e2e_canvas_click "$wid" "${theme_button[@]}"
check_theme night "$night_paper" "$night_frame"
open_menu night "${long_combo[@]}" "${long_menu_paper[@]}" "${long_menu_selected[@]}" "${long_menu_text[@]}" \
    "$night_paper" "$night_card" "$night_ink"

# A tooltip: the framework shows it only while the window has the keyboard focus (closing the
# menu took it away). It changes a few thousand pixels and is paper inside its frame.
xdotool windowfocus --sync "$wid"
e2e_screenshot "$work/before-tooltip.png"
e2e_canvas_move "$wid" "${first_knob[@]}"
tooltip_shot="$artifacts/gallery-night-tooltip.png"
for i in $(seq 1 40); do
    sleep 0.25
    e2e_screenshot "$tooltip_shot"
    [ "$(e2e_changed_pixels "$work/before-tooltip.png" "$tooltip_shot")" -gt 2000 ] && break
done
changed="$(e2e_changed_pixels "$work/before-tooltip.png" "$tooltip_shot")"
[ "$changed" -gt 2000 ] || fail "night: no tooltip appeared ($changed pixels changed)"
e2e_canvas_pixel_is "$tooltip_shot" "$wid" "${tooltip_point[@]}" "$night_paper" 16 || fail "night: tooltip paper"
e2e_canvas_move "$wid" 980 800
sleep 0.5

# And back to day.
e2e_canvas_click "$wid" "${theme_button[@]}"
e2e_wait_canvas_pixel "$artifacts/gallery-day-again.png" "$wid" "${paper_point[@]}" "$day_paper" 16 10 \
    || fail "day again: paper"

# The second page. Its canvas points (the pickers cover the whole 1008 x 854 window, whose origin
# is canvas (-4, -30)):
page_button=(495 24)
choices_button=(95 623)
long_list_button=(235 623)
note_button=(375 623)
veil_point=(50 400)            # bare paper inside DRIFT / VOICE, outside every card
cutoff_live_dot=(107 207)      # the live arc's dot: 4000 Hz on the cutoff knob at (56, 196, 58, 74)
constellation_on=(437 352)     # the stacked toggle that un-dims "blend" and "intensity"
sheet_choice_3=(362 421)       # card (224, 328, 560, 198) in the window: third button at (232, 430)
sheet_done=(742 328)           # Done at (716, 336, 60, 44) in the window
picker_up=(668 349)            # card (304, 301, 400, 252) in the window: ">" at (648, 357, 48, 44)
picker_fifth_note=(354 445)    # the fifth note button (E) at (312, 453, 93, 44) in the window
day_veil=82796F; night_veil=070911 # black at 0x73 over the paper
day_teal=3D6D64; night_teal=7FB0A4

# The pickers' reports since line $1 of the program's output, joined with commas.
reports_since() {
    tail -n +"$(( $1 + 1 ))" "$work/app.out" | grep -E '^(chose|picked|dismissed)' | paste -sd, -
}
expect_reports() {
    local since="$1" want="$2" i
    for i in $(seq 1 40); do
        [ "$(reports_since "$since")" = "$want" ] && return 0
        sleep 0.25
    done
    echo "reports were '$(reports_since "$since")', expected '$want'"
    return 1
}
lines() { wc -l < "$work/app.out"; }

# Opens a picker with a click on its button and waits for the veil; the screenshot stays.
open_picker() {
    local name="$1" veil="$2" bx="$3" by="$4"
    e2e_canvas_click "$wid" "$bx" "$by"
    e2e_wait_canvas_pixel "$artifacts/gallery-$name.png" "$wid" "${veil_point[@]}" "$veil" 16 10 || fail "$name: no veil"
}
wait_closed() {
    local name="$1" paper="$2"
    e2e_wait_canvas_pixel "$work/closed.png" "$wid" "${veil_point[@]}" "$paper" 16 10 || fail "$name: still open"
}

# The live arc's dot exists only on the second page, in the theme's teal.
check_sections() {
    local name="$1" paper="$2" teal="$3"
    local shot="$artifacts/gallery-$name-sections.png"
    e2e_wait_canvas_pixel "$shot" "$wid" "${cutoff_live_dot[@]}" "$teal" 24 10 || fail "$name sections: live arc"
    e2e_canvas_pixel_is "$shot" "$wid" "${veil_point[@]}" "$paper" 16 || fail "$name sections: paper"
}

e2e_canvas_click "$wid" "${page_button[@]}"
check_sections day "$day_paper" "$day_teal"

# Switching the constellation on lights its two knobs within a few polls.
e2e_screenshot "$work/dimmed.png"
e2e_canvas_click "$wid" "${constellation_on[@]}"
for i in $(seq 1 20); do
    sleep 0.25
    e2e_screenshot "$work/lit.png"
    [ "$(e2e_changed_pixels "$work/dimmed.png" "$work/lit.png")" -gt 1500 ] && break
done
changed="$(e2e_changed_pixels "$work/dimmed.png" "$work/lit.png")"
[ "$changed" -gt 1500 ] || fail "constellation: its knobs did not light up ($changed pixels changed)"
cp "$work/lit.png" "$artifacts/gallery-day-sections-lit.png"
e2e_canvas_click "$wid" "${constellation_on[@]}"

# By day: a choice clicked reports its id, then the sheet is dismissed.
since="$(lines)"
open_picker day-choice-sheet "$day_veil" "${choices_button[@]}"
e2e_canvas_click "$wid" "${sheet_choice_3[@]}"
wait_closed "day choice sheet" "$day_paper"
expect_reports "$since" "chose 3,dismissed" || fail "day choice sheet: a click on the third choice"

# Esc closes the long list without a choice.
since="$(lines)"
open_picker day-choice-sheet-long "$day_veil" "${long_list_button[@]}"
e2e_keys "$wid" Escape
wait_closed "day long list" "$day_paper"
expect_reports "$since" "dismissed" || fail "day long list: Esc"

# The note picker opens on middle C's octave; one octave up, the fifth note is E5 (76).
since="$(lines)"
open_picker day-note-picker "$day_veil" "${note_button[@]}"
e2e_canvas_click "$wid" "${picker_up[@]}"
sleep 0.5
e2e_screenshot "$artifacts/gallery-day-note-picker-octave-up.png"
e2e_canvas_click "$wid" "${picker_fifth_note[@]}"
wait_closed "day note picker" "$day_paper"
expect_reports "$since" "picked 76" || fail "day note picker: E5"

# By night: Done, the veil, the veil.
e2e_canvas_click "$wid" "${theme_button[@]}"
check_sections night "$night_paper" "$night_teal"

since="$(lines)"
open_picker night-choice-sheet "$night_veil" "${choices_button[@]}"
e2e_canvas_click "$wid" "${sheet_done[@]}"
wait_closed "night choice sheet" "$night_paper"
open_picker night-choice-sheet-long "$night_veil" "${long_list_button[@]}"
e2e_canvas_click "$wid" "${veil_point[@]}"
wait_closed "night long list" "$night_paper"
expect_reports "$since" "dismissed,dismissed" || fail "night choice sheets: Done and the veil"

since="$(lines)"
open_picker night-note-picker "$night_veil" "${note_button[@]}"
e2e_canvas_click "$wid" "${veil_point[@]}"
wait_closed "night note picker" "$night_paper"
sleep 0.5
expect_reports "$since" "" || fail "night note picker: the veil reports nothing"

if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_screenshot "$artifacts/gallery-close-failed.png"
    fail "the gallery did not exit within 10 s of closing its window"
else
    wait "$app_pid" || fail "the gallery exited with status $?"
fi

if [ "$failures" -gt 0 ]; then
    cat "$work/app.out"
    echo "$failures failed"
    exit 1
fi
echo "e2e widget gallery: canvas found, day and night ink, menus and tooltip shown, sections, choice sheet and note picker driven, clean exit"
echo "1 passed, 0 failed"
