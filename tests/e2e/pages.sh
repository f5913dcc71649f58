#!/usr/bin/env bash
# End-to-end test of the instrument pages in the app's window: the ORBIT, DRUMS (kit), WORLD
# (rain) and MATRIX pages by day and, after a restart with the night ink stored, by night
# (screenshots pages-app-<ink>-<page>.png), with the engine stored in drum mode the second time so
# that the pads take the keyboard's place; then a click on the rain page's Resonant toggle, SOUND
# THE ORBIT (its button goes) and a held press on the snare pad (lit while held, dark again after
# the release). The state saved at quit must hold what the clicks set.
set -uo pipefail

app="${1:?usage: pages.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

day_paper=EDDCCB; day_accent=A83B2A; day_tolerance=36      # the vignette darkens the day paper
night_paper=0E1220; night_accent=D97A58; night_tolerance=8

# Shows the page of the tab at x $1 (named $2) in ink $3 and waits for the tab's underline in $4;
# the screenshot stays in $shot.
show_page() {
    local tab_x="$1" name="$2" ink="$3" accent="$4"
    e2e_canvas_click "$wid" "$tab_x" 54
    shot="$artifacts/pages-app-$ink-$name.png"
    e2e_wait_canvas_pixel "$shot" "$wid" "$tab_x" 67 "$accent" 40 10 > "$work/why" \
        || e2e_fail "$ink $name: its tab is not underlined: $(cat "$work/why")"
}

# One pass over the four pages in one ink: each draws where only it draws.
run_pages() {
    local ink="$1" paper="$2" accent="$3" tol="$4"

    # ORBIT: the rules of "the figure" and of "the bodies", and the Moon's row glyph.
    show_page 111 orbit "$ink" "$accent"
    e2e_check_points "$shot" "$ink orbit" "$paper" "$tol" "9,300,!paper,40" "460,300,!paper,40" "479,171,!paper,40"

    # DRUMS: the kit's frame and its first knob.
    show_page 181 kit "$ink" "$accent"
    e2e_check_points "$shot" "$ink kit" "$paper" "$tol" "10,500,!paper,40" "77,472,!paper,40"

    # WORLD: the rain panel's frame and its Resonant toggle.
    show_page 391 rain "$ink" "$accent"
    e2e_check_points "$shot" "$ink rain" "$paper" "$tol" "10,700,!paper,40" "140,700,!paper,40"

    # MATRIX: its frame and the first row's source box.
    show_page 321 matrix "$ink" "$accent"
    e2e_check_points "$shot" "$ink matrix" "$paper" "$tol" "10,250,!paper,40" "21,158,!paper,40"
}

# The grid view by day, then by night.
e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="0" orreryView="0"/>'
e2e_launch "$app"
run_pages day "$day_paper" "$day_accent" "$day_tolerance"
e2e_quit_app day

e2e_settings_tool write-state "$settings" \
    '<Morvanel netAllowMask="0" nightTheme="1" orreryView="0"><PARAM id="engine_mode" value="1"/></Morvanel>'
e2e_launch "$app"
run_pages night "$night_paper" "$night_accent" "$night_tolerance"

# The rain page's Resonant toggle: Noise alone becomes Both.
show_page 391 rain night "$night_accent"
e2e_crop_canvas "$wid" 129 685 56 30 "$work/toggle-before.png"
e2e_canvas_click "$wid" 157 700
e2e_wait_area_change 129 685 56 30 "$work/toggle-before.png" 50 "$work/toggle-after.png" \
    || e2e_fail "the Resonant toggle did not change when clicked"
e2e_screenshot "$artifacts/pages-app-night-rain-both.png"

# SOUND THE ORBIT: the button goes once an oscillator plays the orbit.
show_page 111 orbit night "$night_accent"
e2e_crop_canvas "$wid" 590 493 128 22 "$work/engage-before.png"
e2e_canvas_click "$wid" 654 504
e2e_wait_area_change 590 493 128 22 "$work/engage-before.png" 300 "$work/engage-after.png" \
    || e2e_fail "SOUND THE ORBIT is still shown after its click"
e2e_screenshot "$artifacts/pages-app-night-orbit-sounding.png"

# In drum mode the pads stand where the keyboard would (a white key would stand where the kick
# pad shows paper); the snare is held near the top of its pad.
e2e_wait_canvas_pixel "$work/pads.png" "$wid" 16 940 "$night_paper" "$night_tolerance" 10 > "$work/why" \
    || e2e_fail "the drum pads did not replace the keyboard: $(cat "$work/why")"
e2e_check_points "$work/pads.png" "pads" "$night_paper" "$night_tolerance" "9,920,!paper,40" "265,915,!paper,60"
cp "$work/pads.png" "$artifacts/pages-app-night-pads.png"

lit=362B35   # card under accent at 41/255, by night
e2e_canvas_move "$wid" 264 900
xdotool mousedown 1
e2e_wait_canvas_pixel "$artifacts/pages-app-night-pads-held.png" "$wid" 223 897 "$lit" 12 5 > "$work/why" \
    || e2e_fail "the snare pad is not lit while held: $(cat "$work/why")"
xdotool mouseup 1
e2e_wait_canvas_pixel "$work/pads-released.png" "$wid" 223 897 "$night_paper" "$night_tolerance" 5 > "$work/why" \
    || e2e_fail "the snare pad is still lit after the release: $(cat "$work/why")"

e2e_quit_app night

# What the clicks set, as saved at quit.
for entry in rain_mode=2 osc1_wave=5 osc2_level=0 uni_voices=1 engine_mode=1; do
    id="${entry%%=*}"; want="${entry#*=}"
    got="$(e2e_settings_tool param "$settings" "$id")"
    awk -v a="$got" -v b="$want" 'BEGIN { exit !(a != "" && a + 0 == b + 0) }' \
        || e2e_fail "saved $id is '$got', not $want"
done

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e pages: orbit, kit, rain and matrix by day and by night; Resonant, SOUND THE ORBIT, the drum pads held and released; the clicks saved"
