# Helpers for end-to-end tests that look at and drive a window's canvas under Xvfb: launch a
# program and find its window by title, map canvas coordinates to the screen, click and hover
# there with xdotool, read screenshot pixels and compare them with a tolerance. Every wait has a
# time-out. Builds on xvfb-lib.sh (e2e_begin, e2e_find_window, e2e_screenshot, e2e_cleanup).

# shellcheck source=xvfb-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-lib.sh"

# The framework's standalone window: a border of 4 pixels around a resizable window (1 pixel when
# it is not resizable; set E2E_WINDOW_BORDER=1 then) and its own 26-pixel title bar above the
# content. A canvas drawn scaled inside the content (the editor's 1300 x 960 canvas in a
# window of another size) sets E2E_CANVAS_SCALE and the offsets of its top-left corner.
: "${E2E_WINDOW_BORDER:=4}"
: "${E2E_TITLE_BAR:=26}"
: "${E2E_CANVAS_SCALE:=1}"
: "${E2E_CANVAS_DX:=0}"
: "${E2E_CANVAS_DY:=0}"

# Starts a program with arguments (output in $work/app.out) and waits up to 30 s for its window
# titled exactly $2. Sets app_pid and wid.
e2e_launch_window() {
    local program="$1" title="$2"
    shift 2
    "$program" "$@" > "$work/app.out" 2>&1 &
    app_pid=$!
    wid="$(e2e_find_window "$title" 30)"
    if [ -z "$wid" ]; then
        echo "FAIL: no window titled $title"; cat "$work/app.out"; exit 1
    fi
}

# Prints the screen position of the window's content origin: "x y".
e2e_canvas_origin() {
    local wid="$1" X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    echo "$(( X + E2E_WINDOW_BORDER )) $(( Y + E2E_WINDOW_BORDER + E2E_TITLE_BAR ))"
}

# Prints the screen point of canvas point ($2, $3): "x y", rounded to whole pixels.
e2e_canvas_to_screen() {
    local wid="$1" cx="$2" cy="$3" ox oy
    read -r ox oy <<< "$(e2e_canvas_origin "$wid")"
    awk -v ox="$ox" -v oy="$oy" -v cx="$cx" -v cy="$cy" -v s="$E2E_CANVAS_SCALE" \
        -v dx="$E2E_CANVAS_DX" -v dy="$E2E_CANVAS_DY" \
        'BEGIN { printf "%d %d\n", ox + int(dx + s * cx + 0.5), oy + int(dy + s * cy + 0.5) }'
}

# Moves the pointer to canvas point ($2, $3).
e2e_canvas_move() {
    local sx sy
    read -r sx sy <<< "$(e2e_canvas_to_screen "$1" "$2" "$3")"
    e2e_pointer_to "$sx" "$sy"
}

# Clicks canvas point ($2, $3) with button $4 (default 1, the left button).
e2e_canvas_click() {
    e2e_canvas_move "$1" "$2" "$3"
    xdotool click "${4:-1}"
}

# Gives the window the keyboard focus and types keys (xdotool key names, e.g. Escape ctrl+z).
e2e_keys() {
    local wid="$1"
    shift
    xdotool windowfocus --sync "$wid" key "$@"
}

# True when the hex colours $1 and $2 (RRGGBB) differ by at most $3 in each channel.
e2e_colour_near() {
    local a="$1" b="$2" tol="$3" i
    [ ${#a} -eq 6 ] && [ ${#b} -eq 6 ] || return 1
    for i in 0 2 4; do
        local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
        [ "${d#-}" -le "$tol" ] || return 1
    done
}

# True when canvas point ($3, $4) of the window $2 in the screenshot $1 is within $6 of colour $5
# (RRGGBB); otherwise says what it found.
e2e_canvas_pixel_is() {
    local shot="$1" wid="$2" cx="$3" cy="$4" want="$5" tol="$6" sx sy got
    read -r sx sy <<< "$(e2e_canvas_to_screen "$wid" "$cx" "$cy")"
    got="$(e2e_pixel "$shot" "$sx" "$sy")"
    if e2e_colour_near "$got" "$want" "$tol"; then return 0; fi
    echo "canvas ($cx, $cy) = screen ($sx, $sy) is #${got:-?}, expected #$want within $tol"
    return 1
}

# Takes screenshots into $1 until canvas point ($3, $4) of window $2 shows colour $5 within $6,
# for at most $7 seconds. The last screenshot stays in $1.
e2e_wait_canvas_pixel() {
    local shot="$1" wid="$2" cx="$3" cy="$4" want="$5" tol="$6" timeout="$7" i
    for i in $(seq 1 $(( timeout * 4 ))); do
        e2e_screenshot "$shot"
        e2e_canvas_pixel_is "$shot" "$wid" "$cx" "$cy" "$want" "$tol" > /dev/null && return 0
        sleep 0.25
    done
    e2e_canvas_pixel_is "$shot" "$wid" "$cx" "$cy" "$want" "$tol"
}

# Prints how many pixels differ between two screenshots of one size by more than $3 percent
# (default 3) of the colour range.
e2e_changed_pixels() {
    compare -metric AE -fuzz "${3:-3}%" "$1" "$2" null: 2>&1 | awk '{ printf "%d\n", $1 }'
}

# Prints, one a line, "x distance" for each pixel of the w x h area of image $1 at ($2, $3) (image
# coordinates): its column within the area and its largest channel distance from colour $6.
e2e_area_distances() {
    local shot="$1" x="$2" y="$3" w="$4" h="$5" want="$6"
    convert "$shot" -crop "${w}x${h}+${x}+${y}" -depth 8 txt:- 2> /dev/null \
        | sed -n 's/^\([0-9]*\),.*#\([0-9A-Fa-f]\{6\}\).*/\1 \2/p' \
        | awk -v want="$want" '
            function hex(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 + index("0123456789ABCDEF", substr(s, 2, 1)) - 17 }
            { c = toupper($2); far = 0; for (i = 0; i < 3; i++) { d = hex(substr(c, 2 * i + 1, 2)) - hex(substr(want, 2 * i + 1, 2)); if (d < 0) d = -d; if (d > far) far = d } print $1, far }'
}

# Prints, one a line, the largest channel distance from colour $5 of each pixel of the 5 x 5
# square around canvas point ($3, $4) of window $2 in screenshot $1.
e2e_square_distances() {
    local shot="$1" wid="$2" cx="$3" cy="$4" want="$5" sx sy
    read -r sx sy <<< "$(e2e_canvas_to_screen "$wid" "$cx" "$cy")"
    e2e_area_distances "$shot" $(( sx - 2 )) $(( sy - 2 )) 5 5 "$want" | awk '{ print $2 }'
}

# Prints how far the farthest pixel of that square is from colour $5: something other than that
# colour is drawn there when this is large.
e2e_canvas_reach() {
    e2e_square_distances "$@" | awk 'BEGIN { best = 0 } { if ($1 > best) best = $1 } END { print best }'
}

# Prints how near the nearest pixel of that square comes to colour $5 (255 when none could be read).
e2e_canvas_nearest() {
    e2e_square_distances "$@" | awk 'BEGIN { best = 255 } { if ($1 < best) best = $1 } END { print best }'
}
