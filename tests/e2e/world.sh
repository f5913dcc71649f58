#!/usr/bin/env bash
# End-to-end test of the world map strip and the network page in the app's window: a click on the
# map moves the sky's place there (the state saved at quit holds the clicked point), NET opens
# the network page, and switching "Weather" off leaves every other service's bit in the saved
# allow mask (253). Screenshots of the map before and after the click and of the network page
# are kept in the artifacts folder (world-*.png).
#
# Every service is allowed at start only when the app runs in a network namespace of its own
# (e2e_launch isolates it when this user may); otherwise all start off and the retired "Local
# radar" row, which no request ever uses, is switched on instead (saved mask 32).
set -uo pipefail

app="${1:?usage: world.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

# The canvas places (the grid view): the map strip at (732, 593), 560 x 359; the NET button at
# (784, 13, 46, 22); the network page at (370, 300), 560 x 360, whose rows start 38 below its top
# and are 31 high (switch 18, description 13).
map_x=732; map_y=593; map_w=560; map_h=359
net_x=807; net_y=24
row_x=$(( 370 + 27 )); row_y() { echo $(( 300 + 38 + 31 * $1 + 9 )); }

if unshare -n true 2> /dev/null; then
    start_mask=255; row=1; expected_mask=253; what="Weather off"
else
    start_mask=0; row=5; expected_mask=32; what="Local radar on (no network namespace here)"
fi
e2e_settings_tool write-state "$settings" "<Morvanel netAllowMask=\"$start_mask\" orreryView=\"0\"/>"

e2e_launch "$app"
sleep 2
e2e_screenshot "$artifacts/world-map-before.png"

# A click on the map over south-eastern Australia. The place it means, by the map's inverse
# projection (78 S to 78 N, Mercator), from the canvas pixel clicked.
click_x=1247; click_y=823
read -r want_lat want_lon <<< "$(python3 - "$click_x" "$click_y" "$map_x" "$map_y" "$map_w" "$map_h" <<'PYTHON'
import math, sys
cx, cy, x0, y0, w, h = map(float, sys.argv[1:])
top = math.log(math.tan(math.radians(45 + 78 / 2)))
lon = max(-180.0, min(180.0, (cx - x0) / w * 360 - 180))
lat = math.degrees(math.atan(math.sinh(top - 2 * top * (cy - y0) / h)))
print("%.4f %.4f" % (lat, lon))
PYTHON
)"
e2e_canvas_click "$wid" "$click_x" "$click_y"
# The marker's dot (the night accent) at the clicked point. A sample the sky engine began before
# the click publishes the old place when it ends, so the dot may need a sample's time to settle.
e2e_wait_canvas_pixel "$artifacts/world-map-after.png" "$wid" "$click_x" "$click_y" D97A58 40 15 > "$work/why" \
    || e2e_fail "no place marker at the clicked point: $(cat "$work/why")"
changed="$(e2e_changed_pixels "$artifacts/world-map-before.png" "$artifacts/world-map-after.png")"
[ "${changed:-0}" -gt 20 ] || e2e_fail "the map did not change after the click ($changed pixels)"

# NET opens the network page; one switch changes one bit.
e2e_canvas_click "$wid" "$net_x" "$net_y"
sleep 1
e2e_screenshot "$artifacts/world-network-page.png"
e2e_canvas_click "$wid" "$row_x" "$(row_y "$row")"
sleep 1
e2e_screenshot "$artifacts/world-network-switched.png"

if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_fail "still running 10 s after its window was closed"; kill -9 "$app_pid"
fi
wait "$app_pid" || e2e_fail "exit status $?"

mask="$(e2e_saved_net_mask "$settings")"
[ "$mask" = "$expected_mask" ] || e2e_fail "$what: the saved allow mask is $mask, not $expected_mask"

lat="$(e2e_settings_tool attr "$settings" latitude)"
lon="$(e2e_settings_tool attr "$settings" longitude)"
python3 -c "import sys; sys.exit(0 if abs($lat - $want_lat) < 0.7 and abs($lon - $want_lon) < 0.7 else 1)" 2> /dev/null \
    || e2e_fail "the saved place is ($lat, $lon), not the clicked ($want_lat, $want_lon)"

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e world: a map click moved the place to ($lat, $lon); NET and $what saved mask $mask"
