# Helpers for end-to-end tests of the app under Xvfb. Every wait has a time-out.

e2e_home() {
    local work="$1"
    export HOME="$work/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_DOCUMENTS_DIR="$HOME/Documents"
    export MORVANEL_LOG_DIR="$work/log"
    export TZ=UTC
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DOCUMENTS_DIR" "$MORVANEL_LOG_DIR"
}

e2e_start_xvfb() {
    local n
    for n in $(seq 0 20); do
        local d=$(( 90 + (RANDOM % 400) ))
        [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] && continue
        Xvfb ":$d" -screen 0 1600x1200x24 -nolisten tcp > /dev/null 2>&1 &
        E2E_XVFB_PID=$!
        export DISPLAY=":$d"
        local i
        for i in $(seq 1 50); do
            if xdpyinfo > /dev/null 2>&1; then return 0; fi
            kill -0 "$E2E_XVFB_PID" 2> /dev/null || break
            sleep 0.1
        done
        kill "$E2E_XVFB_PID" 2> /dev/null
    done
    return 1
}

# Prints the id of the visible window with exactly this title, waiting up to $2 seconds.
e2e_find_window() {
    local title="$1" timeout="$2" i wid
    for i in $(seq 1 $(( timeout * 5 ))); do
        wid="$(xdotool search --onlyvisible --name "^${title}\$" 2> /dev/null | head -n 1)"
        if [ -n "$wid" ]; then echo "$wid"; return 0; fi
        sleep 0.2
    done
    return 1
}

e2e_screenshot() {
    import -window root "$1" 2> /dev/null || true
}

# Clicks the window's own close button (top right of its title bar) and waits up to $3 seconds
# for the process to end.
e2e_close_window() {
    local wid="$1" pid="$2" timeout="$3" X Y WIDTH HEIGHT SCREEN WINDOW i
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove --sync $(( X + WIDTH - 12 )) $(( Y + 12 )) click 1
    for i in $(seq 1 $(( timeout * 10 ))); do
        kill -0 "$pid" 2> /dev/null || return 0
        sleep 0.1
    done
    return 1
}

e2e_cleanup() {
    [ -n "${app_pid:-}" ] && kill -9 "$app_pid" 2> /dev/null
    [ -n "${E2E_XVFB_PID:-}" ] && kill "$E2E_XVFB_PID" 2> /dev/null
    return 0
}

# Prepares a test: the artifacts folder, a temporary work folder removed at exit, a fresh home
# and a private Xvfb display. Sets artifacts and work.
e2e_begin() {
    artifacts="${VELQUORIN_E2E_ARTIFACTS:-$PWD/e2e-artifacts}"
    mkdir -p "$artifacts"
    work="$(mktemp -d)"
    trap 'e2e_cleanup; rm -rf "$work"' EXIT
    e2e_home "$work"
    e2e_start_xvfb || { echo "FAIL: Xvfb did not start"; exit 1; }
}

# Starts the app (output in $work/app.out) and waits for its window. Sets app_pid and wid. The
# app runs in a network namespace of its own when this user may make one, so its feeds and update
# check reach nothing outside the machine (the display is reached through its socket file).
e2e_launch() {
    local isolate=()
    if unshare -n true 2> /dev/null; then isolate=(unshare -n); fi
    "${isolate[@]}" "$1" > "$work/app.out" 2>&1 &
    app_pid=$!
    wid="$(e2e_find_window Velquorin 30)"
    if [ -z "$wid" ]; then
        echo "FAIL: no window titled Velquorin"; cat "$work/app.out"; exit 1
    fi
}
