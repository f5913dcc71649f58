#!/usr/bin/env bash
# End-to-end test of the guided tour in the app, by day in the grid view. The app starts in
# Vienna at a chosen moment (5 March 1987 09:05 UTC) with the feed mask 29, the lock mask 5,
# influence 1.4 and the Plate reverb. TOUR starts the tour and every one of the sixteen steps is
# done as a listener would do it: a chord held on the computer keys, a click on the map, the Sun
# dragged along the chart wheel, the chord held through the FEEDS, influence and LOCKS
# demonstrations; each step must show its done tick before NEXT. On the last step Escape stops
# the tour, and the state saved at quit holds the place, moment, masks, influence and reverb of
# before; one Ctrl-Z after it takes back the tour's INIT, so the player's sound and Live come back
# too. The cards of steps 11 and 14 wrap their text. A second run closes the window in the middle
# of the tour: the state saved is again the one from before the tour. A third run shows the card
# by night. Screenshots: tour-day-step3, tour-day-step11, tour-day-step13, tour-day-step14,
# tour-night-step3, tour-night-step13 (.png), and one of every failure.
set -uo pipefail

app="${1:?usage: tour.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

day_accent=A83B2A; night_accent=D97A58; day_gold=C9A058

# Canvas places (the grid view): the TOUR button (578, 43, 64, 22); the card (14, 606, 452, 268)
# with NEXT at (374, 838, 78, 24) and the done tick just left of it, through (358, 856); the map
# strip (732, 593, 560, 359); the chart wheel (742, 93, 345, 345) with its body ring at 0.355 of
# its size around its centre.
tour_x=610; tour_y=54
next_x=413; next_y=850
tick_x=358; tick_y=855
card_x=14; card_y=606; card_w=452; card_h=268
wheel_cx=914.5; wheel_cy=265.5; ring=122.5

# 1987-03-05 09:05 UTC.
chosen_ms=541933500000
snapshot="{&quot;skyTimeUtcMs&quot;: $chosen_ms, &quot;latitude&quot;: 48.2, &quot;longitude&quot;: 16.37, &quot;locationName&quot;: &quot;Vienna&quot;}"
state_before() {
    echo "<Morvanel netAllowMask=\"0\" nightTheme=\"$1\" orreryView=\"0\" skyFeedMask=\"29\" skyLockMask=\"5\"" \
         "latitude=\"48.2\" longitude=\"16.37\" locationName=\"Vienna\" astroSnapshotJson=\"$snapshot\">" \
         "<PARAM id=\"astro_influence\" value=\"1.4\"/><PARAM id=\"rev_mode\" value=\"0\"/>" \
         "<PARAM id=\"astro_live\" value=\"0\"/><PARAM id=\"filt_cutoff\" value=\"300\"/></Morvanel>"
}

# The screen position of the window's content, read once per launch (the window stays put).
remember_origin() { read -r origin_x origin_y <<< "$(e2e_canvas_origin "$wid")"; }

# The screen point of canvas point ($1, $2), fractional canvas coordinates allowed.
screen_of() {
    awk -v ox="$origin_x" -v oy="$origin_y" -v x="$1" -v y="$2" 'BEGIN { printf "%d %d\n", ox + int(x + 0.5), oy + int(y + 0.5) }'
}

# The smallest largest-channel distance from colour $3 among the 5 x 5 pixels of the screen
# around canvas point ($1, $2) as it is now: 0 when one of them is exactly that colour.
closest_to() {
    local sx sy
    read -r sx sy <<< "$(screen_of "$1" "$2")"
    import -window root -crop "5x5+$(( sx - 2 ))+$(( sy - 2 ))" -depth 8 txt:- 2> /dev/null \
        | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' \
        | awk -v want="$3" '
            function hex(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 + index("0123456789ABCDEF", substr(s, 2, 1)) - 17 }
            BEGIN { best = 255 }
            { c = toupper($1); worst = 0; for (i = 0; i < 3; i++) { d = hex(substr(c, 2 * i + 1, 2)) - hex(substr(want, 2 * i + 1, 2)); if (d < 0) d = -d; if (d > worst) worst = d } if (worst < best) best = worst }
            END { print best }'
}

# Waits up to $2 seconds for the done tick of step $1 (the card's accent left of NEXT).
wait_for_tick() {
    local step="$1" timeout="$2" i
    for i in $(seq 1 $(( timeout * 4 ))); do
        [ "$(closest_to "$tick_x" "$tick_y" "$accent")" -le 40 ] && return 0
        sleep 0.25
    done
    e2e_screenshot "$artifacts/tour-fail-step$step.png"
    e2e_fail "step $step shows no done tick after $timeout s"
    return 1
}

# Asserts that no tick shows yet on step $1 (a step that waits for the listener's own move).
expect_no_tick() {
    [ "$(closest_to "$tick_x" "$tick_y" "$accent")" -gt 40 ] \
        || { e2e_screenshot "$artifacts/tour-fail-early-step$1.png"; e2e_fail "step $1 shows its tick before it was done"; }
}

next() {
    local sx sy
    e2e_crop_canvas "$wid" "$card_x" "$card_y" "$card_w" 60 "$work/head-before.png"
    read -r sx sy <<< "$(screen_of "$next_x" "$next_y")"
    xdotool mousemove "$sx" "$sy" click 1
    e2e_wait_area_change "$card_x" "$card_y" "$card_w" 60 "$work/head-before.png" 20 "$work/head-after.png" \
        || e2e_fail "NEXT did not move the tour on"
    sleep 0.2
}

# The card's text wraps at its width: its second line, canvas (28, 676, 424, 12) (the text starts
# at (28, 658) in lines of about 17), holds ink on step $1 (a text squeezed onto one line leaves
# it bare).
expect_second_line() {
    local shot="$artifacts/tour-day-step$1.png" sx sy inked
    e2e_screenshot "$shot"
    read -r sx sy <<< "$(screen_of 28 676)"
    inked="$(e2e_area_distances "$shot" "$sx" "$sy" 424 12 EDDCCB | awk '$2 > 80 { n++ } END { print n + 0 }')"
    [ "$inked" -ge 30 ] || e2e_fail "step $1: the card's text is not wrapped onto a second line ($inked pixels)"
}

# Finds the Sun on the wheel's body ring (its disc is the only one filled in gold) in screenshot
# $1 and prints its angle in degrees, counter-clockwise from the right; nothing when not found.
sun_angle() {
    local shot="$1"
    local x0=$(( origin_x + 742 )) y0=$(( origin_y + 93 ))
    convert "$shot" -crop "345x345+$x0+$y0" -depth 8 rgb:- 2> /dev/null | python3 -c '
import math, sys
data = sys.stdin.buffer.read()
want = tuple(int(sys.argv[1][i:i + 2], 16) for i in (0, 2, 4))
cx, cy, r = float(sys.argv[2]) - 742, float(sys.argv[3]) - 93, float(sys.argv[4])
bins = [[] for _ in range(180)]
for y in range(345):
    for x in range(345):
        d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
        if abs(d - r) > 9:
            continue
        p = data[3 * (345 * y + x):3 * (345 * y + x) + 3]
        if len(p) == 3 and max(abs(p[i] - want[i]) for i in range(3)) <= 24:
            a = math.degrees(math.atan2(-(y + 0.5 - cy), x + 0.5 - cx)) % 360
            bins[int(a // 2)].append(a)
best = max(range(180), key=lambda i: sum(len(bins[(i + k) % 180]) for k in (-2, -1, 0, 1, 2)))
near = [a for k in (-2, -1, 0, 1, 2) for a in bins[(best + k) % 180]]
if len(near) >= 6:
    s = sum(math.sin(math.radians(a)) for a in near); c = sum(math.cos(math.radians(a)) for a in near)
    print("%.2f" % (math.degrees(math.atan2(s, c)) % 360))
' "$day_gold" "$wheel_cx" "$wheel_cy" "$ring"
}

# Drags the Sun from its place on the ring by $2 degrees of longitude (clockwise on screen):
# the sky moves to the date the Sun stands there.
drag_sun() {
    local angle="$1" degrees="$2" sx sy k
    read -r sx sy <<< "$(screen_of "$(awk -v a="$angle" -v cx="$wheel_cx" -v r="$ring" 'BEGIN { print cx + r * cos(a * 3.14159265 / 180) }')" \
                                  "$(awk -v a="$angle" -v cy="$wheel_cy" -v r="$ring" 'BEGIN { print cy - r * sin(a * 3.14159265 / 180) }')")"
    xdotool mousemove "$sx" "$sy" sleep 0.1 mousedown 1
    for k in $(seq 1 10); do
        local a x y
        a="$(awk -v a="$angle" -v d="$degrees" -v k="$k" 'BEGIN { print a - d * k / 10 }')"
        x="$(awk -v a="$a" -v cx="$wheel_cx" -v r="$ring" 'BEGIN { print cx + r * cos(a * 3.14159265 / 180) }')"
        y="$(awk -v a="$a" -v cy="$wheel_cy" -v r="$ring" 'BEGIN { print cy - r * sin(a * 3.14159265 / 180) }')"
        read -r sx sy <<< "$(screen_of "$x" "$y")"
        xdotool mousemove "$sx" "$sy"
        sleep 0.05
    done
    xdotool mouseup 1
}

# The saved state is the one from before the tour; $1 names the run.
check_saved_state() {
    local run="$1" v
    v="$(e2e_settings_tool attr "$settings" locationName)"
    [ "$v" = "Vienna" ] || e2e_fail "$run: the saved place is '$v', not Vienna"
    v="$(e2e_settings_tool attr "$settings" latitude)"
    awk -v v="$v" 'BEGIN { exit !(v > 48.1999 && v < 48.2001) }' || e2e_fail "$run: the saved latitude is '$v'"
    v="$(e2e_settings_tool attr "$settings" longitude)"
    awk -v v="$v" 'BEGIN { exit !(v > 16.3699 && v < 16.3701) }' || e2e_fail "$run: the saved longitude is '$v'"
    v="$(e2e_settings_tool attr "$settings" astroSnapshotJson)"
    case "$v" in
        *"\"skyTimeUtcMs\": $chosen_ms,"* | *"\"skyTimeUtcMs\":$chosen_ms,"*) ;;
        *) e2e_fail "$run: the saved sky is not at 5 March 1987 09:05 UTC: ${v:0:80}" ;;
    esac
    v="$(e2e_settings_tool attr "$settings" skyFeedMask)"
    [ "$v" = "29" ] || e2e_fail "$run: the saved feed mask is '$v', not 29"
    v="$(e2e_settings_tool attr "$settings" skyLockMask)"
    [ "$v" = "5" ] || e2e_fail "$run: the saved lock mask is '$v', not 5"
    v="$(e2e_settings_tool param "$settings" astro_influence)"
    awk -v v="$v" 'BEGIN { exit !(v > 1.399 && v < 1.401) }' || e2e_fail "$run: the saved influence is '$v', not 1.4"
    v="$(e2e_settings_tool param "$settings" rev_mode)"
    awk -v v="$v" 'BEGIN { exit !(v == 0) }' || e2e_fail "$run: the saved reverb mode is '$v', not Plate (0)"
}

# ---- the whole tour by day, every step done; Escape on the last ----
accent="$day_accent"
e2e_settings_tool write-state "$settings" "$(state_before 0)"
e2e_launch "$app"
sleep 2
remember_origin
e2e_crop_canvas "$wid" "$card_x" "$card_y" "$card_w" "$card_h" "$work/card-area-before.png"

e2e_canvas_click "$wid" "$tour_x" "$tour_y"
sleep 0.5
e2e_crop_canvas "$wid" "$card_x" "$card_y" "$card_w" "$card_h" "$work/card-area-tour.png"
e2e_same_image "$work/card-area-before.png" "$work/card-area-tour.png" && e2e_fail "TOUR showed no card"

# 1: the welcome is done at once.
wait_for_tick 1 3
next

# 2 to 5: a chord on the computer keys (C, E, G), held from here to the end.
expect_no_tick 2
xdotool windowfocus --sync "$wid" keydown a keydown d keydown g
wait_for_tick 2 5
next
wait_for_tick 3 5
e2e_screenshot "$artifacts/tour-day-step3.png"
e2e_check_points "$artifacts/tour-day-step3.png" day EDDCCB 40 "300,850,EDDCCB,4" "40,646,!paper,60"
next
wait_for_tick 4 5
next
wait_for_tick 5 5
next

# 6: a click on the map, far from the place the tour left the listener on the equator.
sleep 0.3
expect_no_tick 6
e2e_canvas_click "$wid" 1060 700
wait_for_tick 6 5
next

# 7 to 11: the world sounds and the three alignments, with the chord still held.
for step in 7 8 9 10 11; do
    wait_for_tick "$step" 8
    [ "$step" -eq 11 ] && expect_second_line 11
    next
done

# 12: the Sun dragged forty degrees along the wheel moves the sky to the date it stands there.
sleep 1
expect_no_tick 12
e2e_screenshot "$work/wheel.png"
angle="$(sun_angle "$work/wheel.png")"
if [ -z "$angle" ]; then
    cp "$work/wheel.png" "$artifacts/tour-fail-no-sun.png"
    e2e_fail "step 12: no Sun found on the wheel's body ring"
else
    drag_sun "$angle" 40
fi
wait_for_tick 12 5
next

# 13 to 15: the chord held through the demonstrations (8 s, 12.5 s and 8 s).
sleep 1
expect_no_tick 13
e2e_screenshot "$artifacts/tour-day-step13.png"
wait_for_tick 13 14
next
wait_for_tick 14 18
expect_second_line 14
next
wait_for_tick 15 14
next
xdotool keyup a keyup d keyup g

# 16: done at once; Escape ends the tour instead of FINISH.
wait_for_tick 16 3
e2e_keys "$wid" Escape
sleep 0.5
e2e_crop_canvas "$wid" "$card_x" "$card_y" "$card_w" "$card_h" "$work/card-area-after.png"
e2e_same_image "$work/card-area-tour.png" "$work/card-area-after.png" && e2e_fail "Escape left the card on show"
# The tour's INIT is one Ctrl-Z away: the sound and Live of before the tour (the Sun's drag on
# the wheel switched Live off after the INIT had switched it on).
e2e_keys "$wid" ctrl+z
sleep 0.5
e2e_quit_app "whole tour"
check_saved_state "whole tour then Escape"
v="$(e2e_settings_tool param "$settings" filt_cutoff)"
awk -v v="$v" 'BEGIN { exit !(v > 299.5 && v < 300.5) }' || e2e_fail "whole tour: Ctrl-Z did not bring back the cutoff (it is '$v')"
v="$(e2e_settings_tool param "$settings" astro_live)"
awk -v v="$v" 'BEGIN { exit !(v == 0) }' || e2e_fail "whole tour: Ctrl-Z did not bring back Live off (it is '$v')"

# ---- the window closed in the middle of the tour ----
e2e_settings_tool write-state "$settings" "$(state_before 0)"
e2e_launch "$app"
sleep 2
remember_origin
e2e_canvas_click "$wid" "$tour_x" "$tour_y"
sleep 0.5
for step in $(seq 1 9); do next; done   # step 10: the place, the moment and every setting moved
sleep 0.5
e2e_quit_app "closed mid-tour"
check_saved_state "closed mid-tour"

# ---- the card by night ----
accent="$night_accent"
e2e_settings_tool write-state "$settings" "$(state_before 1)"
e2e_launch "$app"
sleep 2
remember_origin
e2e_canvas_click "$wid" "$tour_x" "$tour_y"
sleep 0.5
next; next
sleep 0.5
e2e_screenshot "$artifacts/tour-night-step3.png"
# The card's paper between BACK and NEXT, and its title in ink.
e2e_check_points "$artifacts/tour-night-step3.png" night 0E1220 40 "300,850,0E1220,4" "40,646,!paper,60"
for step in $(seq 3 12); do next; done
sleep 0.5
e2e_screenshot "$artifacts/tour-night-step13.png"
e2e_keys "$wid" Escape
sleep 0.3
e2e_quit_app night
check_saved_state "night"

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e tour: all sixteen steps done by playing, Escape and a close mid-tour both leave the state as before, one Ctrl-Z brings back the sound"
