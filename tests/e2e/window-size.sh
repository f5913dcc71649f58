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

# Reads the window's geometry into X, Y, WIDTH and HEIGHT. A window that is gone ends the test
# there, saying so: nothing after it can be checked. $1 names the step.
read_geometry() {
    local now
    now="$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null)"
    if [ -z "$now" ]; then
        if kill -0 "$app_pid" 2> /dev/null; then
            e2e_fail "$1: the window $wid is gone while the app runs"
        else
            e2e_fail "$1: the window $wid is gone: the app ended"
        fi
        cat "$work/app.out"
        e2e_finish ""
    fi
    eval "$now"
}

# Waits up to 30 s until the window's geometry is the same on two looks 0.3 s apart and passes the
# test $2 (a command that reads X, Y, WIDTH and HEIGHT), and differs from $3 when that is given.
# False when the time runs out; X, Y, WIDTH and HEIGHT hold the last look either way. A new size
# passes from the window system through the window manager to the app and back, each of which a
# busy machine may keep waiting for seconds. $1 names the step.
settle_until() {
    local step="$1" test="$2" from="${3:-}" before="" now deadline=$(( SECONDS + 30 ))
    while :; do
        read_geometry "$step"
        now="$X,$Y ${WIDTH}x$HEIGHT"
        [ "$now" = "$before" ] && [ "$now" != "$from" ] && "$test" && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        before="$now"
        sleep 0.3
    done
}

any_place() { true; }
inside_screen() { [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $(( X + WIDTH )) -le "$screen_w" ] && [ $(( Y + HEIGHT )) -le "$screen_h" ]; }
covers_screen() { [ "$X" -eq 0 ] && [ "$Y" -eq 0 ] && [ "$WIDTH" -eq "$screen_w" ] && [ "$HEIGHT" -eq "$screen_h" ]; }
at_normal() { [ "$X,$Y ${WIDTH}x$HEIGHT" = "$normal" ]; }

# The window (its title bar included) comes to lie inside the screen, and somewhere else than $2
# when that is given; $1 names the step.
check_within_screen() {
    settle_until "$1" inside_screen "${2:-}"
    echo "$1: window at $X,$Y, ${WIDTH}x$HEIGHT"
    inside_screen || e2e_fail "$1: the window at $X,$Y, ${WIDTH}x$HEIGHT is not inside the ${screen_w}x$screen_h screen"
}

# The content has the canvas's aspect (1300 x 960, to a pixel).
check_aspect() {
    local content_w=$(( WIDTH - frame_w )) content_h=$(( HEIGHT - frame_h ))
    local expected_h=$(( (content_w * 960 + 650) / 1300 ))
    [ $(( content_h - expected_h )) -le 1 ] && [ $(( expected_h - content_h )) -le 1 ] \
        || e2e_fail "$1: the content ${content_w}x$content_h does not have the canvas's aspect"
}

# The window comes to cover the screen and the canvas is painted centred on its shadow: the bands
# left and right of it (the content is wider than the canvas's aspect) are the night shadow
# within 20 s of the window's new size (the app lays out and paints for it in its own time).
check_fills_screen() {
    local shot="$artifacts/window-size-$1.png" x got deadline
    settle_until "$1" covers_screen
    echo "$1: window at $X,$Y, ${WIDTH}x$HEIGHT"
    if ! covers_screen; then
        e2e_fail "$1: the window at $X,$Y, ${WIDTH}x$HEIGHT does not cover the screen"
        return
    fi
    deadline=$(( SECONDS + 20 ))
    while :; do
        e2e_screenshot "$shot"
        local bands_ok=1 why=""
        for x in $(( E2E_WINDOW_BORDER + 2 )) $(( screen_w - E2E_WINDOW_BORDER - 3 )); do
            got="$(e2e_pixel "$shot" "$x" $(( screen_h / 2 )))"
            e2e_colour_near "$got" "$night_shadow" 4 || { bands_ok=0; why="$why the band at x $x is #${got:-?},"; }
        done
        [ "$bands_ok" -eq 1 ] && return
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.5
    done
    e2e_fail "$1:${why%,} not the shadow #$night_shadow"
}

# Without a window manager, xdotool's sizes reach the window as they are; the app then fits it.
e2e_launch "$app"
sleep 2
rss_start="$(rss_kb)"

xdotool windowsize "$wid" 32767 32767
check_within_screen "32767 x 32767"
kill -0 "$app_pid" 2> /dev/null || e2e_fail "the app ended after its window was made 32767 x 32767"
check_aspect "32767 x 32767"
for i in $(seq 1 40); do
    e2e_screenshot "$artifacts/window-size-huge.png"
    e2e_canvas_pixel_is "$artifacts/window-size-huge.png" "$wid" 650 480 000000 0 > /dev/null || break
    sleep 0.5
done
e2e_canvas_pixel_is "$artifacts/window-size-huge.png" "$wid" 650 480 000000 0 > /dev/null \
    && e2e_fail "32767 x 32767: the canvas is not painted"

xdotool windowsize "$wid" 20000 20000
check_within_screen "20000 x 20000"
rss_large="$(rss_kb)"
xdotool windowsize "$wid" 1308 994
check_within_screen "back to 1308 x 994"
[ "$WIDTH" -eq 1308 ] && [ "$HEIGHT" -eq 994 ] || e2e_fail "back: the window is ${WIDTH}x$HEIGHT, not 1308x994"
sleep 2
rss_back="$(rss_kb)"
echo "memory (RSS): ${rss_start} kB at rest, ${rss_large} kB at 20000 x 20000, ${rss_back} kB back at 1308 x 994"
[ $(( rss_back - rss_start )) -le 65536 ] || e2e_fail "back at 1308 x 994 the process holds ${rss_back} kB, ${rss_start} kB before"
e2e_quit_app "without a window manager"

# Under openbox: full screen and maximised, each undone. The app starts once openbox manages the
# screen (its check window named on the root window): a window mapped before that is taken over
# later, and placed again.
openbox --sm-disable > "$work/openbox.out" 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2> /dev/null; e2e_cleanup; rm -rf "$work"' EXIT
wm_deadline=$(( SECONDS + 30 ))
until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; do
    if ! kill -0 "$wm_pid" 2> /dev/null || [ "$SECONDS" -ge "$wm_deadline" ]; then
        e2e_fail "openbox did not take the screen within 30 s"; cat "$work/openbox.out"; e2e_finish ""
    fi
    sleep 0.3
done
e2e_launch "$app"
settle_until "openbox" any_place
normal="$X,$Y ${WIDTH}x$HEIGHT"

python3 "$here/wm_state.py" "$wid" add FULLSCREEN
check_fills_screen fullscreen
python3 "$here/wm_state.py" "$wid" remove FULLSCREEN
settle_until "after full screen" at_normal || e2e_fail "after full screen the window is $X,$Y ${WIDTH}x$HEIGHT, not $normal"

python3 "$here/wm_state.py" "$wid" add MAXIMIZED_VERT MAXIMIZED_HORZ
check_fills_screen maximised
python3 "$here/wm_state.py" "$wid" remove MAXIMIZED_VERT MAXIMIZED_HORZ
settle_until "after the maximise" at_normal || e2e_fail "after the maximise the window is $X,$Y ${WIDTH}x$HEIGHT, not $normal"

# Under the window manager too, a size beyond the screen ends inside it (openbox hands the request
# on in its own time: the window is looked at once it has left its normal place).
xdotool windowsize "$wid" 32767 32767
check_within_screen "openbox, 32767 x 32767" "$normal"
kill -0 "$app_pid" 2> /dev/null || e2e_fail "openbox: the app ended after its window was made 32767 x 32767"
check_aspect "openbox, 32767 x 32767"
e2e_quit_app "under openbox"

[ "$e2e_failures" -eq 0 ] || cat "$work/app.out"
e2e_finish "e2e window size: 32767 x 32767 stays on the screen at the aspect, 20000 x 20000 and back keeps the memory, full screen and maximise fill the screen letterboxed and end where they began"
