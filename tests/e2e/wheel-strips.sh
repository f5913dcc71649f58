#!/usr/bin/env bash
# End-to-end test of the sky wheel's repaints in the smallest window (918 x 706, the canvas at
# 0.7), by day in the grid view under a sky held still: the Sun dragged along the wheel leaves
# no strips of the old drawing, nor of the new one drawn a pixel over, at the edges of what was
# repainted. The picture after the drag is compared with a fresh paint of the whole window (the
# window unmapped and mapped again); only the animation may differ, which moves dots, not thin
# lines. Screenshots: wheel-strips-dragged, wheel-strips-whole (.png) and the differences
# (wheel-strips-difference.png: strips white, other differences grey).
set -uo pipefail

app="${1:?usage: wheel-strips.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

# 2024-08-15 12:00 UTC over Vienna, not followed live.
snapshot='{&quot;skyTimeUtcMs&quot;: 1723723200000, &quot;latitude&quot;: 48.2, &quot;longitude&quot;: 16.37, &quot;locationName&quot;: &quot;Vienna&quot;}'
e2e_settings_tool write-state "$settings" "<Morvanel netAllowMask=\"0\" nightTheme=\"0\" orreryView=\"0\" latitude=\"48.2\" \
longitude=\"16.37\" locationName=\"Vienna\" astroSnapshotJson=\"$snapshot\"><PARAM id=\"astro_live\" value=\"0\"/></Morvanel>"

e2e_launch "$app"
xdotool windowsize "$wid" 918 706
sleep 2
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -eq 918 ] && [ "$HEIGHT" -eq 706 ] || e2e_fail "the window is ${WIDTH}x$HEIGHT, not 918x706"
export E2E_CANVAS_SCALE=0.7

# The wheel of the grid view: 345 x 345 canvas pixels at (742, 93); the bodies on the ring of
# 0.355 of that about its centre; the sun disc, which breathes, and its rims within 0.28.
read -r cx cy <<< "$(e2e_canvas_to_screen "$wid" 914.5 265.5)"
wheel_px=241   # 345 x 0.7
ring=$(( wheel_px * 355 / 1000 ))
e2e_screenshot "$work/before.png"
read -r sun_x sun_y <<< "$(python3 "$here/wheel_pixels.py" find "$work/before.png" "$cx" "$cy" $(( ring - 8 )) $(( ring + 8 )) C9A058 24)"
if [ -z "${sun_x:-}" ]; then
    cp "$work/before.png" "$artifacts/wheel-strips-before.png"
    e2e_fail "no Sun on the wheel's body ring"; e2e_finish ""
fi

# Along the ring in eight steps of 10 degrees, a tick's worth of repaints between them.
xdotool mousemove --sync "$sun_x" "$sun_y" mousedown 1
for step in $(seq 1 8); do
    read -r x y <<< "$(awk -v cx="$cx" -v cy="$cy" -v x="$sun_x" -v y="$sun_y" -v a="$(( step * 10 ))" \
        'BEGIN { t = a * 3.14159265 / 180; dx = x - cx; dy = y - cy;
                 printf "%d %d\n", cx + dx * cos(t) - dy * sin(t) + 0.5, cy + dx * sin(t) + dy * cos(t) + 0.5 }')"
    e2e_pointer_to "$x" "$y"
    sleep 0.15
done
xdotool mouseup 1
e2e_pointer_to 1590 1190
sleep 1.5
e2e_screenshot "$artifacts/wheel-strips-dragged.png"
e2e_same_image "$work/before.png" "$artifacts/wheel-strips-dragged.png" && e2e_fail "the drag changed nothing"

xdotool windowunmap --sync "$wid"
sleep 0.3
xdotool windowmap --sync "$wid"
sleep 0.7
e2e_screenshot "$artifacts/wheel-strips-whole.png"

half=$(( wheel_px / 2 + 2 ))
strips="$(python3 "$here/wheel_pixels.py" strips "$artifacts/wheel-strips-dragged.png" "$artifacts/wheel-strips-whole.png" \
    $(( cx - half )) $(( cy - half )) $(( 2 * half )) $(( 2 * half )) "$cx" "$cy" $(( wheel_px * 28 / 100 )) 24 "$work/difference.pgm")"
convert "$work/difference.pgm" "$artifacts/wheel-strips-difference.png" 2> /dev/null
echo "pixels in thin strips where the dragged picture and a whole paint differ: $strips"
[ "${strips:-1}" -le 6 ] || e2e_fail "$strips pixels of thin strips differ from a fresh paint after the drag"

e2e_quit_app "wheel"
[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e wheel strips: the Sun dragged on the wheel at 0.7 leaves what a whole paint shows"
