# Helpers for end-to-end tests that quit the app, read its settings and compare parts of its
# window. Builds on canvas-lib.sh (and through it xvfb-lib.sh). Every wait has a time-out.

# shellcheck source=canvas-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/canvas-lib.sh"

# e2e_fail counts a failure and says what it was; e2e_finish ends the test: passed with its
# summary line $1, or failed when anything failed.
e2e_failures=0
e2e_fail() { echo "FAIL: $*"; e2e_failures=$(( e2e_failures + 1 )); }
e2e_finish() {
    if [ "$e2e_failures" -gt 0 ]; then echo "0 passed, 1 failed"; exit 1; fi
    echo "$1"; echo "1 passed, 0 failed"
}

# The settings file and the tool that reads and writes it as the app does.
e2e_settings_file() { echo "$HOME/.config/Velquorin.settings"; }
e2e_settings_tool() { python3 "$(dirname "${BASH_SOURCE[0]}")/settings_tool.py" "$@"; }

# e2e_begin, then `settings`: the settings file of the fresh home.
e2e_app_begin() {
    e2e_begin
    settings="$(e2e_settings_file)"
}

# Closes the window and waits for a clean exit; a failure is counted under the name $1.
e2e_quit_app() {
    if ! e2e_close_window "$wid" "$app_pid" 10; then
        e2e_fail "$1: still running 10 s after its window was closed"; kill -9 "$app_pid"
    fi
    wait "$app_pid" || e2e_fail "$1: exit status $?"
}

# Sends signal $2 to process $1 and waits up to $3 seconds for it to end. Sets quit_status and
# quit_ms; returns 1 when the process is still running at the time-out.
e2e_signal_and_wait() {
    kill -s "$2" "$1"
    e2e_wait_end "$1" "$3"; local ended=$?
    quit_status="$end_status"; quit_ms="$end_ms"
    return "$ended"
}

# Waits up to $2 seconds for process $1, a child of this shell, to end. Sets end_status and
# end_ms (from the call); returns 1 when it is still running at the time-out.
e2e_wait_end() {
    local pid="$1" timeout="$2" start i
    start="$(date +%s%N)"
    for i in $(seq 1 $(( timeout * 20 ))); do
        if ! kill -0 "$pid" 2> /dev/null; then
            wait "$pid"; end_status=$?
            end_ms="$(( ($(date +%s%N) - start) / 1000000 ))"
            return 0
        fi
        sleep 0.05
    done
    end_ms="$(( ($(date +%s%N) - start) / 1000000 ))"
    return 1
}

# Saves the part of window $1's canvas at ($2, $3), $4 x $5 pixels, as $6.
e2e_crop_canvas() {
    local sx sy
    read -r sx sy <<< "$(e2e_canvas_to_screen "$1" "$2" "$3")"
    import -window root -crop "${4}x${5}+${sx}+${sy}" +repage "$6" 2> /dev/null
}

# Succeeds when two images differ in at most a handful of pixels (10 % colour tolerance).
e2e_same_image() {
    local differing
    differing="$(e2e_changed_pixels "$1" "$2" 10)"
    [ -n "$differing" ] && [ "$differing" -le 5 ]
}

# Succeeds when two images show the same drawing: e2e_same_image of the two softened by a blur of
# 0.7 pixels. JUCE's rasteriser shares a slanted edge's anti-aliasing out among its pixels
# differently with the area a repaint covers, and a loaded machine merges repaints into areas of
# any shape: a fader's diamond thumb at one value, painted once with its whole page and once by
# its own repaint, differs by up to 30 levels in some 30 edge pixels. The blur evens that out;
# the thumb moved by 0.9 pixels still differs in over 50 pixels.
e2e_same_drawing() {
    convert "$1" -blur 0x0.7 "$work/drawing-a.png" && convert "$2" -blur 0x0.7 "$work/drawing-b.png" \
        && e2e_same_image "$work/drawing-a.png" "$work/drawing-b.png"
}

# Waits up to 5 s for canvas area ($1, $2, $3 x $4) of the window $wid to differ from the crop $5
# in more than $6 pixels; the last crop stays in $7.
e2e_wait_area_change() {
    local i
    for i in $(seq 1 20); do
        e2e_crop_canvas "$wid" "$1" "$2" "$3" "$4" "$7"
        [ "$(e2e_changed_pixels "$5" "$7" 10)" -gt "$6" ] && return 0
        sleep 0.25
    done
    return 1
}

# The app's peak memory so far, in kB.
e2e_peak_memory_kb() {
    sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status" 2> /dev/null
}

# Starts the app and waits for its window like e2e_launch; sets launch_ms to the time taken.
e2e_timed_launch() {
    local start
    start="$(date +%s%N)"
    e2e_launch "$1"
    launch_ms="$(( ($(date +%s%N) - start) / 1000000 ))"
}

# Checks of one screenshot $1 of window $wid, named $2, on paper $3 within $4: "x,y,colour,tolerance"
# each (colour "!paper" means: something drawn within 5 x 5 pixels reaches $tolerance from paper).
e2e_check_points() {
    local shot="$1" name="$2" paper="$3" tolerance="$4"
    shift 4
    local entry x y colour tol
    for entry in "$@"; do
        IFS=, read -r x y colour tol <<< "$entry"
        if [ "$colour" = "!paper" ]; then
            local reach
            reach="$(e2e_canvas_reach "$shot" "$wid" "$x" "$y" "$paper")"
            [ "${reach:-0}" -ge "$tol" ] || e2e_fail "$name: nothing drawn near canvas ($x, $y) (reach $reach)"
        else
            e2e_canvas_pixel_is "$shot" "$wid" "$x" "$y" "$colour" "$tol" > "$work/why" || e2e_fail "$name: $(cat "$work/why")"
        fi
    done
}
