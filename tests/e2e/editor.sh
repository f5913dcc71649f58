#!/usr/bin/env bash
# End-to-end test of the app's window: a fresh start opens on page 0 in the orrery view at
# night; the title bar, the frame and the orrery's outer ring are where they belong; a ring knob's
# value bubble is paper and ink; the ORRERY button leaves the orrery; every page tab shows its own
# sections; a start with the day ink stored shows the same pages by day; dragging the resize
# corner keeps the canvas's aspect and the window's minimum size. Screenshots of every page in both inks (and of every failure) are
# kept in the artifacts folder (editor-<ink>-<page>.png).
set -uo pipefail

app="${1:?usage: editor.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

night_paper=0E1220; night_ink=D0C8B4; night_gold=CFAA67; night_accent=D97A58   # ink: 0.9 of a pixel
day_paper=EDDCCB; day_ink=3D2F2E; day_gold=C9A058; day_accent=A83B2A
# Paper tolerances: the grain moves the ground a few levels; by day the vignette darkens it
# towards the edges by up to about 30 levels at the points used here.
night_tolerance=8; day_tolerance=36; ink_tolerance=30

# One pass over the window in one ink: the orrery at start, then the grid and every page.
run_pages() {
    local ink="$1" paper="$2" inkc="$3" gold="$4" accent="$5" tol="$6" full_ink="$7"
    local shot="$artifacts/editor-$ink-orrery.png"

    # The fresh window: paper, the emblem's gold disc, the rule under the title bar, the frame,
    # and the solid outer circle of the orrery (radius 410 about (650, 466)) above the rings.
    e2e_wait_canvas_pixel "$shot" "$wid" 200 120 "$paper" "$tol" 10 || e2e_fail "$ink orrery: paper"
    e2e_check_points "$shot" "$ink orrery" "$paper" "$tol" \
        "1000,860,$paper,$tol" "29,24,$gold,16" "600,42,$inkc,$ink_tolerance" "6,480,$inkc,$ink_tolerance" \
        "650,56,!paper,12" "445,111,!paper,12" "855,111,!paper,12"

    # Hovering the AMP ENV attack knob on the ring shows its value bubble left of it (718..777,
    # 148..171): the palette's paper (without grain) inside an ink outline, the value in ink.
    e2e_canvas_move "$wid" 808 156
    shot="$artifacts/editor-$ink-orrery-bubble.png"
    # Waited for by its outline, which only the bubble draws there (at night the ring's ground
    # is paper too, so paper alone would not say the bubble is up).
    e2e_wait_canvas_pixel "$shot" "$wid" 718 160 "$full_ink" 40 10 > "$work/why" \
        || e2e_fail "$ink orrery: the knob's value bubble did not show: $(cat "$work/why")"
    e2e_check_points "$shot" "$ink bubble" "$paper" 4 "718,160,$full_ink,40" "760,160,$paper,4" "745,160,!paper,60"
    e2e_canvas_move "$wid" 1000 860

    # ORRERY off: the grid of page 0, its tab underlined in the row of tabs (OSC 1's frame at
    # x 10, OSC 2's at x 369).
    e2e_canvas_click "$wid" 59 308
    shot="$artifacts/editor-$ink-page0.png"
    e2e_wait_canvas_pixel "$shot" "$wid" 41 67 "$accent" 40 10 > "$work/why" || e2e_fail "$ink page 0: $(cat "$work/why")"
    e2e_check_points "$shot" "$ink page 0" "$paper" "$tol" "10,250,$inkc,$ink_tolerance" "369,250,$inkc,$ink_tolerance"

    # Each tab: once its underline shows, a frame rule that only its page draws and one of
    # another page that it must not (the looper page: its selected first layer in ink, and its
    # display's card where the other pages show paper).
    local card=E2C8B3
    [ "$ink" = night ] && card=171C2E
    local page tab_x entry
    for entry in "1:181:10,250,$inkc,$ink_tolerance:369,320,$paper,$tol" \
                "2:251:62,250,$inkc,$ink_tolerance:369,250,$paper,$tol" \
                "3:321:10,250,$inkc,$ink_tolerance:369,320,$paper,$tol" \
                "4:391:252,250,$inkc,$ink_tolerance:10,250,$inkc,$ink_tolerance" \
                "5:461:10,700,$inkc,$ink_tolerance:10,480,$paper,$tol" \
                "6:531:30,744,$inkc,$ink_tolerance:369,250,$card,8" \
                "9:111:10,820,$inkc,$ink_tolerance:10,250,$paper,$tol"; do
        IFS=: read -r page tab_x first second <<< "$entry"
        e2e_canvas_click "$wid" "$tab_x" 54
        shot="$artifacts/editor-$ink-page$page.png"
        e2e_wait_canvas_pixel "$shot" "$wid" "$tab_x" 67 "$accent" 40 10 > "$work/why" \
            || e2e_fail "$ink page $page: its tab is not underlined: $(cat "$work/why")"
        e2e_check_points "$shot" "$ink page $page" "$paper" "$tol" "$first" "$second"
    done
}

# A fresh start (only the network switched off in the saved state): night, orrery, page 0.
e2e_launch "$app"
run_pages night "$night_paper" "$night_ink" "$night_gold" "$night_accent" "$night_tolerance" E6DCC4

# The resize corner: dragged far in, the window stops at 910 x 672; dragged out to another shape,
# the canvas keeps its aspect.
read -r cx cy <<< "$(e2e_canvas_to_screen "$wid" 1296 956)"
xdotool mousemove --sync "$cx" "$cy" mousedown 1 mousemove --sync $(( cx - 700 )) $(( cy - 500 )) mouseup 1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$wid")"
content_w=$(( WIDTH - 2 * E2E_WINDOW_BORDER )); content_h=$(( HEIGHT - 2 * E2E_WINDOW_BORDER - E2E_TITLE_BAR ))
e2e_screenshot "$artifacts/editor-night-smallest.png"
[ "$content_w" -eq 910 ] && [ "$content_h" -eq 672 ] || e2e_fail "smallest window content is ${content_w}x${content_h}, not 910x672"
# The paper point lies in the gap between the two columns: the map strip beside it draws the
# night side and rain, which move with the hour the test runs.
E2E_CANVAS_SCALE=0.7 e2e_check_points "$artifacts/editor-night-smallest.png" "smallest" "$night_paper" "$night_tolerance" \
    "10,820,!paper,60" "727,860,$night_paper,$night_tolerance"

read -r cx cy <<< "$(E2E_CANVAS_SCALE=0.7 e2e_canvas_to_screen "$wid" 1296 956)"
xdotool mousemove --sync "$cx" "$cy" mousedown 1 mousemove --sync $(( cx + 300 )) $(( cy + 150 )) mouseup 1
sleep 1
eval "$(xdotool getwindowgeometry --shell "$wid")"
content_w=$(( WIDTH - 2 * E2E_WINDOW_BORDER )); content_h=$(( HEIGHT - 2 * E2E_WINDOW_BORDER - E2E_TITLE_BAR ))
e2e_screenshot "$artifacts/editor-night-resized.png"
expected_h=$(( (content_w * 960 + 650) / 1300 ))
[ "$content_w" -gt 910 ] && [ $(( content_h - expected_h )) -le 1 ] && [ $(( expected_h - content_h )) -le 1 ] \
    || e2e_fail "resized window content is ${content_w}x${content_h}: not the canvas's aspect"

if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_fail "still running 10 s after its window was closed"; kill -9 "$app_pid"
fi
wait "$app_pid" || e2e_fail "exit status $?"

# The day ink stored in the saved state (and the view left on the orrery): the same pages by day.
e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="0" orreryView="1"/>'
e2e_launch "$app"
run_pages day "$day_paper" "$day_ink" "$day_gold" "$day_accent" "$day_tolerance" 2A1C1C
if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_fail "day: still running 10 s after its window was closed"; kill -9 "$app_pid"
fi
wait "$app_pid" || e2e_fail "day: exit status $?"

# Each failure names its page; that page's screenshot is among the artifacts.
[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e editor: orrery at night on a fresh start, title bar, frame and rings, every page by night and by day, resize keeps the aspect and the minimum"
