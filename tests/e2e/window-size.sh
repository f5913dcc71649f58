#!/usr/bin/env bash
# End-to-end test of the window's size on a 1600 x 1200 screen. Sizes the window system sets
# without asking the app: 32767 x 32767 (X11's largest) leaves the app running with its window
# inside the screen at the canvas's aspect; 20000 x 20000 and back leaves the process's memory
# near where it was (the figures are printed). Under a window manager (openbox), a full-screen
# request and a maximise fill the screen with the canvas centred on its shadow, and each brings
# the window back when it ends. Screenshots: window-size-huge, window-size-fullscreen and
# window-size-maximised (.png), and one of every failure.
set -uo pipefail

app="${1:?usage: window-size.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

screen_w=1600; screen_h=1200
night_shadow=0A0D18
frame_w=$(( 2 * E2E_WINDOW_BORDER )); frame_h=$(( 2 * E2E_WINDOW_BORDER + E2E_TITLE_BAR ))

rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$app_pid/status" 2> /dev/null; }

# Waits up to 10 s until the window's geometry is the same on two looks 0.3 s apart, then sets X,
# Y, WIDTH and HEIGHT from it.
settled_geometry() {
    local i before="" now
    for i in $(seq 1 33); do
        now="$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null | tr '\n' ' ')"
        [ -n "$now" ] && [ "$now" = "$before" ] && break
        before="$now"
        sleep 0.3
    done
    eval "$now"
}

# The window (its title bar included) lies inside the screen; $1 names the step.
check_within_screen() {
    settled_geometry
    echo "$1: window at $X,$Y, ${WIDTH}x$HEIGHT"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $(( X + WIDTH )) -le "$screen_w" ] && [ $(( Y + HEIGHT )) -le "$screen_h" ] \
        || e2e_fail "$1: the window at $X,$Y, ${WIDTH}x$HEIGHT is not inside the ${screen_w}x$screen_h screen"
}

# The content has the canvas's aspect (1300 x 960, to a pixel).
check_aspect() {
    local content_w=$(( WIDTH - frame_w )) content_h=$(( HEIGHT - frame_h ))
    local expected_h=$(( (content_w * 960 + 650) / 1300 ))
    [ $(( content_h - expected_h )) -le 1 ] && [ $(( expected_h - content_h )) -le 1 ] \
        || e2e_fail "$1: the content ${content_w}x$content_h does not have the canvas's aspect"
}

# The window covers the screen and the canvas is centred on its shadow: the bands left and right
# of it (the content is wider than the canvas's aspect) are the night shadow.
check_fills_screen() {
    local shot="$artifacts/window-size-$1.png"
    settled_geometry
    echo "$1: window at $X,$Y, ${WIDTH}x$HEIGHT"
    [ "$X" -eq 0 ] && [ "$Y" -eq 0 ] && [ "$WIDTH" -eq "$screen_w" ] && [ "$HEIGHT" -eq "$screen_h" ] \
        || e2e_fail "$1: the window at $X,$Y, ${WIDTH}x$HEIGHT does not cover the screen"
    sleep 0.5
    e2e_screenshot "$shot"
    local x got
    for x in $(( E2E_WINDOW_BORDER + 2 )) $(( screen_w - E2E_WINDOW_BORDER - 3 )); do
        got="$(e2e_pixel "$shot" "$x" $(( screen_h / 2 )))"
        e2e_colour_near "$got" "$night_shadow" 4 || e2e_fail "$1: the band at x $x is #${got:-?}, not the shadow #$night_shadow"
    done
}

# Without a window manager, xdotool's sizes reach the window as they are.
e2e_launch "$app"
sleep 2
rss_start="$(rss_kb)"

xdotool windowsize "$wid" 32767 32767
sleep 2
if ! kill -0 "$app_pid" 2> /dev/null; then
    e2e_fail "the app ended after its window was made 32767 x 32767"; cat "$work/app.out"
    e2e_finish ""
fi
check_within_screen "32767 x 32767"
check_aspect "32767 x 32767"
e2e_screenshot "$artifacts/window-size-huge.png"
e2e_canvas_pixel_is "$artifacts/window-size-huge.png" "$wid" 650 480 000000 0 > /dev/null \
    && e2e_fail "32767 x 32767: the canvas is not painted"

xdotool windowsize "$wid" 20000 20000
sleep 2
rss_large="$(rss_kb)"
check_within_screen "20000 x 20000"
xdotool windowsize "$wid" 1308 994
sleep 4
rss_back="$(rss_kb)"
check_within_screen "back to 1308 x 994"
[ "$WIDTH" -eq 1308 ] && [ "$HEIGHT" -eq 994 ] || e2e_fail "back: the window is ${WIDTH}x$HEIGHT, not 1308x994"
echo "memory (RSS): ${rss_start} kB at rest, ${rss_large} kB at 20000 x 20000, ${rss_back} kB back at 1308 x 994"
[ $(( rss_back - rss_start )) -le 65536 ] || e2e_fail "back at 1308 x 994 the process holds ${rss_back} kB, ${rss_start} kB before"
e2e_quit_app "without a window manager"

# Under openbox: full screen and maximised, each undone.
openbox --sm-disable > "$work/openbox.out" 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2> /dev/null; e2e_cleanup; rm -rf "$work"' EXIT
sleep 2
e2e_launch "$app"
settled_geometry
normal="$X,$Y ${WIDTH}x$HEIGHT"

python3 "$here/wm_state.py" "$wid" add FULLSCREEN
sleep 1
check_fills_screen fullscreen
python3 "$here/wm_state.py" "$wid" remove FULLSCREEN
sleep 1
settled_geometry
[ "$X,$Y ${WIDTH}x$HEIGHT" = "$normal" ] || e2e_fail "after full screen the window is $X,$Y ${WIDTH}x$HEIGHT, not $normal"

python3 "$here/wm_state.py" "$wid" add MAXIMIZED_VERT MAXIMIZED_HORZ
sleep 1
check_fills_screen maximised
python3 "$here/wm_state.py" "$wid" remove MAXIMIZED_VERT MAXIMIZED_HORZ
sleep 1
settled_geometry
[ "$X,$Y ${WIDTH}x$HEIGHT" = "$normal" ] || e2e_fail "after the maximise the window is $X,$Y ${WIDTH}x$HEIGHT, not $normal"

# Under the window manager too, a size beyond the screen ends inside it.
xdotool windowsize "$wid" 32767 32767
sleep 2
kill -0 "$app_pid" 2> /dev/null || e2e_fail "openbox: the app ended after its window was made 32767 x 32767"
check_within_screen "openbox, 32767 x 32767"
check_aspect "openbox, 32767 x 32767"
e2e_quit_app "under openbox"

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e window size: 32767 x 32767 stays on the screen at the aspect, 20000 x 20000 and back keeps the memory, full screen and maximise fill the screen letterboxed and end where they began"
