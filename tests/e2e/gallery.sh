#!/usr/bin/env bash
# End-to-end test of the theme: start the widget gallery under Xvfb, check where its canvas sits,
# check the paper and the frame by day, switch to night with a click on its theme button, check
# again, open a combo box's menu and a tooltip, and keep screenshots of each state in the
# artifacts folder. Closing the window must end the program within 10 s.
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

day_paper=EDDCCB; night_paper=0E1220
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

open_menu() {
    local name="$1"
    e2e_canvas_click "$wid" "$2" "$3"
    sleep 1
    e2e_screenshot "$artifacts/gallery-$name-menu.png"
    xdotool key Escape
    sleep 0.5
}

# Day.
check_theme day "$day_paper" "$day_frame"
open_menu day "${short_combo[@]}"

# Night, by a click on the theme button.
e2e_canvas_click "$wid" "${theme_button[@]}"
check_theme night "$night_paper" "$night_frame"
open_menu night "${long_combo[@]}"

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
echo "e2e widget gallery: canvas found, day and night ink, menus and tooltip shown, clean exit"
echo "1 passed, 0 failed"
