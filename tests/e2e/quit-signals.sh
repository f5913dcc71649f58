#!/usr/bin/env bash
# End-to-end: the signals that would end the app quit it the way its close button does. A
# parameter changed in the window ("Rain Level", by a click on its fader) is saved when the app
# gets SIGTERM, comes back at the next start, and the same holds for SIGINT, SIGHUP (the terminal
# that started the app closed) and SIGQUIT; each quit ends with status 0 within 10 s and leaves
# the log's last line. Two SIGINTs 10 ms apart (an impatient second Ctrl-C) quit the same way. A
# change also survives a kill -9 a few seconds after it: the state is saved a few seconds after
# every change, not only at quit.
set -uo pipefail

app="${1:?usage: quit-signals.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

# A failure, also one that ends the script early (no window), keeps what the app wrote: its log
# and its last output are shown and kept beside the screenshots.
keep_output_on_failure() {
    local status=$?
    if [ "$status" -ne 0 ] || [ "$e2e_failures" -gt 0 ]; then
        cp "$MORVANEL_LOG_DIR/velquorin.log" "$artifacts/signals-velquorin.log" 2> /dev/null
        cp "$work/app.out" "$artifacts/signals-app.out" 2> /dev/null
        echo "--- the log, kept as $artifacts/signals-velquorin.log:"
        cat "$MORVANEL_LOG_DIR/velquorin.log" 2> /dev/null
        echo "--- the last start's output, kept as $artifacts/signals-app.out:"
        cat "$work/app.out" 2> /dev/null
    fi
    e2e_cleanup
    rm -rf "$work"
}
trap keep_output_on_failure EXIT

# The RAIN fader of the WORLD MIX section on the WORLD page (canvas coordinates): its travel runs
# from level 0 at y 479 up to level 2 at y 110, at x 339. The WORLD tab sits at (69, 182) in the
# orrery view the app opens in; it leaves the orrery for the page, whose tab in the row of tabs
# is then underlined at (391, 67) in the night accent.
world_tab=(69 182)
row=(310 100 60 410)
level_at() { echo $(( 479 - $1 * 369 / 100 )); }

# Opens the WORLD page and waits up to 5 s for its underline; once more when the first click
# came before the window was ready for it (a loaded machine). Off by one pixel the second time,
# so the pointer moves.
show_world() {
    local nudge
    for nudge in 0 1; do
        e2e_canvas_click "$wid" $(( world_tab[0] + nudge )) "${world_tab[1]}"
        e2e_wait_canvas_pixel "$work/tab.png" "$wid" 391 67 D97A58 40 5 > /dev/null && return 0
    done
    return 1
}

# Starts the app, clicks the level slider at $1 % (none when empty), quits it with signal $2 and
# checks the quit. Leaves the row as it looked at start and after the click in $3-start.png and
# $3-changed.png.
run() {
    local percent="$1" sig="$2" name="$3"
    e2e_launch "$app"
    sleep 1
    if ! show_world; then
        cp "$work/tab.png" "$artifacts/signals-$name-tab.png"
        e2e_fail "$name: the WORLD tab does not open its page"
    fi
    sleep 0.3
    e2e_crop_canvas "$wid" "${row[@]}" "$work/$name-start.png"
    if [ -n "$percent" ]; then
        e2e_canvas_click "$wid" 339 "$(level_at "$percent")"
        sleep 0.5
    fi
    e2e_crop_canvas "$wid" "${row[@]}" "$work/$name-changed.png"
    cp "$work/$name-"*.png "$artifacts/" 2> /dev/null

    if [ "$sig" = KILL ]; then
        # The periodic save comes about 3 s after the change; a loaded machine gets some slack.
        sleep 6
        kill -KILL "$app_pid"
        wait "$app_pid"
        echo "$name: killed"
        return
    elif [ "$sig" = INT2 ]; then
        kill -INT "$app_pid"
        sleep 0.01
        if ! e2e_signal_and_wait "$app_pid" INT 10; then
            e2e_fail "$name: still running 10 s after two SIGINTs"; kill -9 "$app_pid"; return
        fi
    elif [ "$sig" = CLOSE ]; then
        if ! e2e_close_window "$wid" "$app_pid" 10; then
            e2e_fail "$name: still running 10 s after its window was closed"; kill -9 "$app_pid"; return
        fi
        wait "$app_pid"; quit_status=$?
        echo "$name: closed, exit $quit_status"
    elif ! e2e_signal_and_wait "$app_pid" "$sig" 10; then
        e2e_screenshot "$artifacts/signals-$name-stuck.png"
        e2e_fail "$name: still running 10 s after SIG$sig"; kill -9 "$app_pid"; return
    fi
    [ "$quit_status" -eq 0 ] || e2e_fail "$name: exit status $quit_status after $sig"
    [ "$sig" = CLOSE ] || echo "$name: SIG$sig, exit $quit_status after $quit_ms ms"
}

saved_level() { e2e_settings_tool param "$settings" rain_level; }
between() { python3 -c "import sys; v=float(sys.argv[1]); sys.exit(0 if $2 < v < $3 else 1)" "$1"; }

# The level the settings hold lies between $1 and $2, saved by what $3 names.
saved_as() {
    local level
    level="$(saved_level)"
    between "${level:-nan}" "$1" "$2" || e2e_fail "after $3 the saved level is ${level:-missing}, not between $1 and $2"
}
# Run $1 started showing the level run $2 left, which $3 saved. Drawings, not pixels, are
# compared: the start paints the fader with its whole page, the click by its own repaint, and the
# thumb's edges are anti-aliased differently by the two.
starts_as() {
    e2e_same_drawing "$work/$1-start.png" "$work/$2-changed.png" || e2e_fail "the $1 start does not show the level set before $3"
}

run 25 TERM first
saved_as 0.45 0.55 SIGTERM

run 60 INT second
starts_as second first SIGTERM
e2e_same_drawing "$work/second-start.png" "$work/first-start.png" && e2e_fail "the second start shows the default level"
saved_as 1.15 1.25 SIGINT

run 40 HUP third
starts_as third second SIGINT
saved_as 0.75 0.85 SIGHUP

run 70 KILL fourth
starts_as fourth third SIGHUP
saved_as 1.35 1.45 "kill -9"

run 10 QUIT fifth
starts_as fifth fourth "kill -9"
saved_as 0.15 0.25 SIGQUIT

run 55 INT2 sixth
starts_as sixth fifth SIGQUIT
saved_as 1.05 1.15 "two SIGINTs"

run "" CLOSE seventh
starts_as seventh sixth "two SIGINTs"

for sig in SIGTERM SIGINT SIGHUP SIGQUIT; do
    grep -q "Quitting on $sig" "$MORVANEL_LOG_DIR/velquorin.log" || e2e_fail "the log does not record the quit on $sig"
done
last="$(tail -n 1 "$MORVANEL_LOG_DIR/velquorin.log" | tr -d '\r')"
[ "$(grep -c "Quit; settings saved." "$MORVANEL_LOG_DIR/velquorin.log")" -eq 6 ] \
    || e2e_fail "not every quit wrote its last line"
case "$last" in *"Quit; settings saved.") ;; *) e2e_fail "the log's last line is: $last" ;; esac

e2e_finish "e2e quit-signals: SIGTERM, SIGINT, SIGHUP, SIGQUIT and two SIGINTs save and quit with status 0; a change survives kill -9"
