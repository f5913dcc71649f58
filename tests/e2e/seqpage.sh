#!/usr/bin/env bash
# End-to-end test of the sequencer page in the app: by day, open the SEQUENCER tab, click cells
# on and off, paint a run of cells with a drag, and save the pattern through the save dialog
# twice, the second time over the same file, which the dialog asks about first; by night (a
# start with the night ink and a pattern in the saved state), the restored pattern and more
# clicks. Screenshots of each state (and of every failure) are kept in the artifacts folder
# (seqpage-*.png).
set -uo pipefail

app="${1:?usage: seqpage.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

day_paper=EDDCCB; day_ink=2A1C1C; day_accent=A83B2A
night_paper=0E1220; night_ink=E6DCC4; night_accent=D97A58
tolerance=12

# The page sits at canvas (8, 74); its grid starts at page (54, 26) with 16 steps of 40.75 px and
# 8 lanes of 78.25 px (SYNTH on top, KICK at the bottom).
kick=0; snare=2; hat=4; synth=7
cell_x() { awk -v s="$1" 'BEGIN { printf "%d\n", 8 + 54 + (s + 0.5) * 40.75 }'; }
cell_y() { awk -v l="$1" 'BEGIN { printf "%d\n", 74 + 26 + (7 - l + 0.5) * 78.25 }'; }
# A point 10 px above the bottom of a lane: inside the bar of any hit of that lane.
bar_y() { awk -v l="$1" 'BEGIN { printf "%d\n", 74 + 26 + (8 - l) * 78.25 - 10 }'; }

click_cell() { e2e_canvas_click "$wid" "$(cell_x "$2")" "$(cell_y "$1")"; sleep 0.3; }

# "lane:step:colour" checks of one screenshot, at the bar point of each cell.
check_cells() {
    local shot="$1" name="$2" entry lane step colour
    shift 2
    for entry in "$@"; do
        IFS=: read -r lane step colour <<< "$entry"
        e2e_canvas_pixel_is "$shot" "$wid" "$(cell_x "$step")" "$(bar_y "$lane")" "$colour" "$tolerance" > "$work/why" \
            || e2e_fail "$name: lane $lane step $step: $(cat "$work/why")"
    done
}

# Starts the app with the saved state $2 (the grid view, the network off) and opens the SEQUENCER
# tab; the screenshot $3 shows it once the tab is underlined in accent $4.
open_page() {
    local name="$1" state="$2"
    e2e_settings_tool write-state "$settings" "$state"
    e2e_launch "$app"
    xdotool windowfocus --sync "$wid"
    e2e_canvas_click "$wid" 251 54
    shot="$3"
    e2e_wait_canvas_pixel "$shot" "$wid" 251 67 "$4" 40 10 > "$work/why" || e2e_fail "$name: the SEQUENCER tab: $(cat "$work/why")"
}

open_page day '<Morvanel netAllowMask="0" nightTheme="0" orreryView="0"/>' "$artifacts/seqpage-day-empty.png" "$day_accent"
check_cells "$shot" "day empty" "$kick:0:$day_paper" "$snare:4:$day_paper"

# Clicks: three hits, one of them clicked off again; a SYNTH step.
click_cell "$kick" 0
click_cell "$snare" 4
click_cell "$hat" 2
click_cell "$hat" 2
click_cell "$synth" 8

# A drag paints every cell it crosses.
read -r sx sy <<< "$(e2e_canvas_to_screen "$wid" "$(cell_x 10)" "$(cell_y "$hat")")"
read -r ex ey <<< "$(e2e_canvas_to_screen "$wid" "$(cell_x 13)" "$(cell_y "$hat")")"
xdotool mousemove --sync "$sx" "$sy" mousedown 1
for x in $(seq "$sx" 20 "$ex") "$ex"; do e2e_pointer_to "$x" "$sy"; done
xdotool mouseup 1
sleep 0.5

shot="$artifacts/seqpage-day.png"
e2e_wait_canvas_pixel "$shot" "$wid" "$(cell_x 13)" "$(bar_y "$hat")" "$day_ink" "$tolerance" 10 > /dev/null
check_cells "$shot" "day" "$kick:0:$day_ink" "$snare:4:$day_ink" "$hat:2:$day_paper" "$hat:9:$day_paper" \
    "$hat:10:$day_ink" "$hat:11:$day_ink" "$hat:12:$day_ink" "$hat:13:$day_ink" "$hat:14:$day_paper"
e2e_canvas_pixel_is "$shot" "$wid" "$(cell_x 8)" "$(bar_y "$synth")" "$day_paper" 4 > /dev/null \
    && e2e_fail "day: the SYNTH step is not drawn"

# SAVE PTN: the dialog opens in the pattern folder and offers "pattern.vlqbeat"; Return saves.
patterns="$HOME/Documents/Velquorin/Patterns"
saved="$patterns/pattern.vlqbeat"
save_pattern() {
    local dialog
    e2e_canvas_click "$wid" $(( 8 + 254 + 42 )) $(( 74 + 660 + 54 ))
    dialog="$(e2e_find_window "Save pattern" 10)"
    if [ -z "$dialog" ]; then e2e_fail "SAVE PTN opened no dialog"; return 1; fi
    sleep 0.5
    e2e_screenshot "$artifacts/seqpage-save-dialog.png"
    xdotool windowfocus --sync "$dialog" key Return
}

save_pattern
for i in $(seq 1 40); do [ -s "$saved" ] && break; sleep 0.25; done
if [ -s "$saved" ]; then
    cp "$saved" "$work/first.vlqbeat"
    python3 - "$saved" <<'PYTHON' || e2e_fail "the saved file is not the pattern"
import json, sys
pattern = json.load(open(sys.argv[1], encoding="utf-8"))
assert pattern["type"] == "velquorin-pattern" and pattern["cells"].startswith("v3#"), pattern
PYTHON
else
    e2e_fail "SAVE PTN wrote no file"
fi

# Once more over the same file, with one more hit: the dialog asks before it replaces the file.
xdotool windowfocus --sync "$wid"
click_cell "$kick" 8
save_pattern
question="$(e2e_find_window "File already exists" 10)"
if [ -n "$question" ]; then
    e2e_screenshot "$artifacts/seqpage-overwrite-question.png"
    cmp -s "$saved" "$work/first.vlqbeat" || e2e_fail "the file changed before the answer"
    xdotool windowfocus --sync "$question" key Return
    for i in $(seq 1 40); do cmp -s "$saved" "$work/first.vlqbeat" || break; sleep 0.25; done
    cmp -s "$saved" "$work/first.vlqbeat" && e2e_fail "the answered save did not replace the file"
else
    e2e_fail "saving over a file asked nothing"
fi

if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_fail "still running 10 s after its window was closed"; kill -9 "$app_pid"
fi
wait "$app_pid" || e2e_fail "exit status $?"

# Night: the instrument started in the night ink with a pattern in its saved state (the oldest
# pattern text, slot A's 16 steps lane after lane: KICK 0, SNARE 4, C HAT 10 to 13).
pattern="$(python3 -c '
levels = [0.0] * 128
for lane, step in ((0, 0), (2, 4), (4, 10), (4, 11), (4, 12), (4, 13)):
    levels[lane * 16 + step] = 0.85
print(",".join("%.2f" % v for v in levels))')"
open_page night "<Morvanel netAllowMask=\"0\" nightTheme=\"1\" orreryView=\"0\" seqPattern=\"$pattern\"/>" \
    "$artifacts/seqpage-night.png" "$night_accent"
click_cell "$hat" 2
click_cell "$hat" 12
click_cell "$synth" 8
e2e_wait_canvas_pixel "$shot" "$wid" "$(cell_x 2)" "$(bar_y "$hat")" "$night_ink" "$tolerance" 10 > /dev/null
check_cells "$shot" "night" "$kick:0:$night_ink" "$snare:4:$night_ink" "$kick:5:$night_paper" "$hat:2:$night_ink" \
    "$hat:11:$night_ink" "$hat:12:$night_paper" "$hat:13:$night_ink"
e2e_canvas_pixel_is "$shot" "$wid" "$(cell_x 8)" "$(bar_y "$synth")" "$night_paper" 4 > /dev/null \
    && e2e_fail "night: the SYNTH step is not drawn"

if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_fail "night: still running 10 s after its window was closed"; kill -9 "$app_pid"
fi
wait "$app_pid" || e2e_fail "night: exit status $?"

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e seqpage: cells clicked on and off and painted by a drag, by day and by night; a pattern saved, and saved over after the question; a saved pattern restored"
