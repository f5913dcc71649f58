#!/usr/bin/env bash
# End-to-end test of the sky panel in the app. By day in the grid view of page 0: a place typed
# on the place plate moves the sky there (the plate and the status line change), a moment typed
# after a click on the time card sets the sky's time and leaves Live; both are in the state saved
# at quit; the month card's pick list is in the theme's popup look. Then page 0 by night, in the
# grid (with the month list again) and in the orrery view. Screenshots: skypanel-day-page0,
# skypanel-day-typed, skypanel-<ink>-month-list, skypanel-night-page0 and skypanel-night-orrery
# (.png), and one of every failure.
set -uo pipefail

app="${1:?usage: skypanel.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

day_paper=EDDCCB; night_paper=0E1220

# The sky panel sits at (732, 40) of the canvas in the grid view; its parts in canvas
# coordinates: a point of its own paper between the wheel and the controls, the place plate,
# the date plate's time card and the status line.
paper_x=1091; paper_y=240
plate_x=1095; plate_y=171; plate_w=187; plate_h=44
time_card_x=1255; time_card_y=146
status_x=742; status_y=562; status_w=540; status_h=15
month_card_x=1151; month_card_y=145

# The month card's pick list opens below the card, (1130, 164, 91, 267), in rows of 22 from
# January; with the sky in August, its row is the highlighted one. Checked in the theme's popup
# look: paper in the double rule, January's name in ink, August on the card colour.
check_month_list() {
    local ink="$1" paper="$2" card="$3"
    local shot="$artifacts/skypanel-$ink-month-list.png"
    e2e_canvas_click "$wid" "$month_card_x" "$month_card_y"
    e2e_wait_canvas_pixel "$shot" "$wid" 1200 176 "$paper" 4 10 > "$work/why" \
        || e2e_fail "$ink: the month list is not on the theme's paper: $(cat "$work/why")"
    e2e_check_points "$shot" "$ink month list" "$paper" 4 "1130,300,!paper,40" "1160,176,!paper,60" \
        "1210,329,$card,4"
    e2e_keys "$wid" Escape
    sleep 0.5
}

plate_area() { e2e_crop_canvas "$wid" "$plate_x" "$plate_y" "$plate_w" "$plate_h" "$1"; }
status_area() { e2e_crop_canvas "$wid" "$status_x" "$status_y" "$status_w" "$status_h" "$1"; }

# Waits up to $2 seconds until what the area function $1 crops differs from the image $3; the
# last crop stays in $4.
wait_changed() {
    local area="$1" timeout="$2" before="$3" after="$4" i
    for i in $(seq 1 $(( timeout * 4 ))); do
        "$area" "$after"
        e2e_same_image "$before" "$after" || return 0
        sleep 0.25
    done
    return 1
}

# Clicks canvas point ($1, $2), then types the text $3 and presses Return in the window.
click_and_type() {
    e2e_canvas_click "$wid" "$1" "$2"
    sleep 0.5
    xdotool windowfocus --sync "$wid" type --delay 40 "$3"
    e2e_keys "$wid" Return
}

# ---- by day, the grid view of page 0 ----
e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="0" orreryView="0"/>'
e2e_launch "$app"
shot="$artifacts/skypanel-day-page0.png"
e2e_wait_canvas_pixel "$shot" "$wid" "$paper_x" "$paper_y" "$day_paper" 4 15 > "$work/why" \
    || e2e_fail "day: the sky panel's paper: $(cat "$work/why")"

# A place typed on the plate: the plate shows it and the status line says it was found.
plate_area "$work/plate-before.png"
status_area "$work/status-before.png"
click_and_type $(( plate_x + plate_w / 2 )) $(( plate_y + plate_h / 2 )) "Paris, TX"
wait_changed plate_area 5 "$work/plate-before.png" "$work/plate-after.png" \
    || e2e_fail "the place plate did not change after a typed place"
wait_changed status_area 5 "$work/status-before.png" "$work/status-after.png" \
    || e2e_fail "the status line did not change after a typed place"

# A moment typed after a click on the time card.
plate_area "$work/plate-before.png"
click_and_type "$time_card_x" "$time_card_y" "2024-08-15 12:00"
sleep 1
e2e_screenshot "$artifacts/skypanel-day-typed.png"
check_month_list day "$day_paper" E2C8B3
e2e_quit_app day

name="$(e2e_settings_tool attr "$settings" locationName)"
[ "$name" = "Paris, Texas, United States" ] || e2e_fail "the saved place is '$name', not Paris, Texas"
latitude="$(e2e_settings_tool attr "$settings" latitude)"
awk -v v="$latitude" 'BEGIN { exit !(v > 33.6 && v < 33.7) }' || e2e_fail "the saved latitude is '$latitude'"
snapshot="$(e2e_settings_tool attr "$settings" astroSnapshotJson)"
case "$snapshot" in
    *'"skyTimeUtcMs": 1723723200000'* | *'"skyTimeUtcMs":1723723200000'*) ;;
    *) e2e_fail "the saved sky is not at 2024-08-15 12:00 UTC: ${snapshot:0:120}" ;;
esac
live="$(e2e_settings_tool param "$settings" astro_live)"
[ "$live" = "0.0" ] || [ "$live" = "0" ] || e2e_fail "Live is '$live' after a typed moment, not off"

# ---- by night: the grid view of page 0, then the orrery view ----
# The sky at 2024-08-15 12:00 UTC with Live off, so that August is the month shown.
snapshot='{&quot;skyTimeUtcMs&quot;: 1723723200000, &quot;latitude&quot;: 48.2, &quot;longitude&quot;: 16.37, &quot;locationName&quot;: &quot;Vienna&quot;}'
e2e_settings_tool write-state "$settings" "<Morvanel netAllowMask=\"0\" nightTheme=\"1\" orreryView=\"0\" latitude=\"48.2\" \
longitude=\"16.37\" locationName=\"Vienna\" astroSnapshotJson=\"$snapshot\"><PARAM id=\"astro_live\" value=\"0\"/></Morvanel>"
e2e_launch "$app"
e2e_wait_canvas_pixel "$artifacts/skypanel-night-page0.png" "$wid" "$paper_x" "$paper_y" "$night_paper" 4 15 > "$work/why" \
    || e2e_fail "night: the sky panel's paper: $(cat "$work/why")"
check_month_list night "$night_paper" 171C2E
e2e_quit_app night

e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="1" orreryView="1"/>'
e2e_launch "$app"
sleep 2
e2e_screenshot "$artifacts/skypanel-night-orrery.png"
e2e_quit_app orrery

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e skypanel: a typed place and a typed moment move the sky and are saved; the sky panel and its month list by day and by night"
