# What the end-to-end tests of the looper page share: the page's inks, where its controls and the
# display's wave strip sit on the canvas, the on-screen keys they play, and opening the LOOPS tab.
# Builds on app-lib.sh.

# shellcheck source=app-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/app-lib.sh"

day_card=E2C8B3; day_shadow=D0AF96; day_ink=2A1C1C; day_accent=A83B2A
night_card=171C2E; night_shadow=0A0D18; night_ink=E6DCC4; night_accent=D97A58

# The page sits at canvas (8, 74); these are the centres of its controls on the canvas.
length_box="367 98"; count_in="454 139"; rec_loop="277 139"; rec_take="100 139"; play="632 139"
mute="36 788"; undo="607 788"; clear="648 788"
takes="40 830"; save="604 830"; load="648 830"; tools="696 830"
# The display's wave strip runs from canvas y 188 to 364 (its centre line at 276), from x 18 to
# 716; sound reaches 10 pixels above the centre line, where the bare strip is card.
strip_y=266; strip_left=18; strip_width=698

# The x of white key k of the on-screen keyboard (C3, E3, G3 are 14, 16, 18), played low on the
# key (canvas y 935) where no black key is.
key_x() { awk -v k="$1" 'BEGIN { printf "%d\n", 8 + (k + 0.5) * 718 / 49 }'; }

# Clicks canvas point "$1" ("x y") of the window, then waits $2 seconds (default 0.4).
click_at() { e2e_canvas_click "$wid" $1; sleep "${2:-0.4}"; }

# How far the wave strip of screenshot $1 is from the display's bare card $2 at a few points
# (largest channel distance); a layer or a take with sound draws there.
strip_reach() {
    local shot="$1" card="$2" best=0 x r
    for x in 60 200 360 520 680; do
        r="$(e2e_canvas_reach "$shot" "$wid" "$x" "$strip_y" "$card")"
        [ "${r:-0}" -gt "$best" ] && best="$r"
    done
    echo "$best"
}

# Shows the LOOPS page and waits for its tab's underline in the accent $2; the screenshot is
# "$artifacts/$1.png" (also left in $shot).
open_loops() {
    local name="$1" accent="$2"
    xdotool windowfocus --sync "$wid"
    e2e_canvas_click "$wid" 531 54
    shot="$artifacts/$name.png"
    e2e_wait_canvas_pixel "$shot" "$wid" 531 67 "$accent" 40 10 > "$work/why" \
        || e2e_fail "$name: the LOOPS tab: $(cat "$work/why")"
}

# Clicks choice k (from 1) of a choice sheet of n choices over the window, where the sheet lays
# its buttons out: a card at most 560 wide, centred; a short list (under 10) just tall enough for
# its rows of 44 pixels in two columns, a long one the window's height with a search field and
# rows of 48.
choose_in_sheet() {
    local n="$1" k="$2" X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    local aw=$(( WIDTH - 16 )) ah=$(( HEIGHT - 16 ))
    local cw=$(( aw < 560 ? aw : 560 )) ch top rh
    if [ "$n" -lt 10 ]; then
        ch=$(( (n + 1) / 2 * 44 + 66 )); [ "$ch" -gt "$ah" ] && ch="$ah"
        rh=44; top=$(( 8 + (ah - ch) / 2 + 8 + 44 + 6 ))
    else
        ch="$ah"; rh=48; top=$(( 8 + 8 + 44 + 4 + 44 + 6 ))
    fi
    local ix=$(( 8 + (aw - cw) / 2 + 8 )) cell=$(( (cw - 16) / 2 )) j=$(( k - 1 ))
    xdotool mousemove --sync $(( X + ix + (j % 2) * cell + (cell - 4) / 2 )) $(( Y + top + (j / 2) * rh + (rh - 2) / 2 )) click 1
    sleep 0.8
}
