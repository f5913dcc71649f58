#!/usr/bin/env bash
# End-to-end: starts that used to block or never finish now show the window.
# - The settings file as a FIFO (JUCE's reader waited for a writer for ever) or as a link to
#   /dev/zero (read until the process died at 3.6 GB): set aside, the defaults used with every
#   network service off, one sentence.
# - ~/.config/user-dirs.dirs as a FIFO (JUCE's reader of the user's folders waited for ever): the
#   app starts, its log in ~/Documents/Velquorin.
# - The start guard: after two starts killed before their window appeared, the next start sets
#   the settings aside with one sentence, and the count starts again once its window appeared.
#   Three instances starting at once never count each other.
set -uo pipefail

app="${1:?usage: blocked-start.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

fresh_config() { rm -rf "$HOME/.config"; mkdir -p "$HOME/.config"; }
# The app without a network, as e2e_launch starts it, where this user may make a namespace.
isolate=()
if unshare -n true 2> /dev/null; then isolate=(unshare -n); fi
markers() { find "$HOME/.config" -maxdepth 1 -name '.Velquorin.start-*' | wc -l; }

# Launches the app, expecting its window within 30 s; the time is reported.
timed_start() {
    e2e_timed_launch "$app"
    echo "$1: window after $launch_ms ms"
}

# --- Settings that are no regular file ---------------------------------------------------------
for name in fifo devzero; do
    fresh_config
    case "$name" in
        fifo)    mkfifo "$settings"; expected_kind="fifo" ;;
        devzero) ln -s /dev/zero "$settings"; expected_kind="symbolic link" ;;
    esac
    export MORVANEL_LOG_DIR="$work/log-$name"
    timed_start "$name"
    e2e_screenshot "$artifacts/blocked-start-$name.png"

    kept=( "$HOME/.config/Velquorin.settings.damaged-"* )
    kind="$(stat -c %F "${kept[0]}" 2> /dev/null)"
    if [ "${#kept[@]}" -ne 1 ] || [ "$kind" != "$expected_kind" ]; then
        e2e_fail "$name: expected one kept $expected_kind, found: ${kept[*]} ($kind)"
    fi
    grep -Eq "^\[pid [0-9]+\] The settings file could not be read; it was kept as .*/Velquorin\.settings\.damaged-[0-9]{8}-[0-9]{6} and the defaults are used, with every network service switched off \(NET switches them on\)\.$(printf '\r')?$" \
        "$MORVANEL_LOG_DIR/velquorin.log" || e2e_fail "$name: the log's sentence is not the expected one"
    peak="$(e2e_peak_memory_kb "$app_pid")"
    [ "${peak:-0}" -lt 1000000 ] || e2e_fail "$name: peak memory $peak kB"

    e2e_quit_app "$name"
    e2e_settings_tool check "$settings" || e2e_fail "$name: the new settings file cannot be read"
done

# --- user-dirs.dirs as a FIFO -----------------------------------------------------------------
fresh_config
e2e_offline_settings "$settings"
mkfifo "$HOME/.config/user-dirs.dirs"
unset MORVANEL_LOG_DIR   # the log's folder is then the Documents folder, read from user-dirs.dirs
timed_start "user-dirs.dirs FIFO"
e2e_screenshot "$artifacts/blocked-start-user-dirs.png"
[ -s "$HOME/Documents/Velquorin/velquorin.log" ] || e2e_fail "user-dirs.dirs FIFO: no log in ~/Documents/Velquorin"
e2e_quit_app "user-dirs.dirs FIFO"
rm -f "$HOME/.config/user-dirs.dirs"
export MORVANEL_LOG_DIR="$work/log-guard"

# --- The start guard ----------------------------------------------------------------------------
fresh_config
e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0"><PARAM id="osc1_level" value="0.25"/></Morvanel>'

# Kills a start as soon as its marker exists, before its window appears (tried again when the
# window was quicker).
killed_start() {
    local before tries i
    for tries in 1 2 3 4 5; do
        before="$(markers)"
        "${isolate[@]}" "$app" > "$work/app.out" 2>&1 &
        app_pid=$!
        for i in $(seq 1 1000); do
            [ "$(markers)" -gt "$before" ] && break
            kill -0 "$app_pid" 2> /dev/null || break
            sleep 0.01
        done
        kill -9 "$app_pid" 2> /dev/null; wait "$app_pid" 2> /dev/null
        [ "$(markers)" -gt "$before" ] && return 0
    done
    return 1
}

for n in 1 2; do
    killed_start || e2e_fail "start $n: could not be killed before its window appeared"
done
[ "$(markers)" -eq 2 ] || e2e_fail "two killed starts left $(markers) markers"
original="$(sha256sum < "$settings")"

timed_start "after two killed starts"
kept=( "$HOME/.config/Velquorin.settings.damaged-"* )
if [ "${#kept[@]}" -ne 1 ] || [ ! -f "${kept[0]}" ]; then
    e2e_fail "guard: expected one kept copy, found: ${kept[*]}"
else
    [ "$(sha256sum < "${kept[0]}")" = "$original" ] || e2e_fail "guard: the kept copy differs from the settings"
fi
sentence="The last two starts ended before the window appeared; the settings file was kept as"
[ "$(grep -c "$sentence" "$MORVANEL_LOG_DIR/velquorin.log")" -eq 1 ] || e2e_fail "guard: the sentence is not in the log once"
for i in $(seq 1 50); do [ "$(markers)" -eq 0 ] && break; sleep 0.1; done
[ "$(markers)" -eq 0 ] || e2e_fail "guard: $(markers) markers left after the window appeared"
e2e_quit_app "guard"
level="$(e2e_settings_tool param "$settings" osc1_level)"
[ "${level:0:3}" = "0.8" ] || e2e_fail "guard: the new settings hold level ${level:-none}, not the default 0.8"

# The next start reads its settings as usual.
e2e_offline_settings "$settings"
timed_start "the start after"
e2e_quit_app "the start after"
[ "$(grep -c "$sentence" "$MORVANEL_LOG_DIR/velquorin.log")" -eq 1 ] || e2e_fail "the start after: the guard spoke again"

# Three instances starting at once: none counts another's marker.
e2e_offline_settings "$settings"
pids=()
for n in 1 2 3; do
    "${isolate[@]}" "$app" > "$work/app-$n.out" 2>&1 &
    pids+=( $! )
done
for i in $(seq 1 150); do
    [ "$(xdotool search --onlyvisible --name '^Velquorin$' 2> /dev/null | wc -l)" -ge 3 ] && break
    sleep 0.2
done
[ "$(xdotool search --onlyvisible --name '^Velquorin$' 2> /dev/null | wc -l)" -ge 3 ] || e2e_fail "three instances: not three windows"
for pid in "${pids[@]}"; do
    e2e_signal_and_wait "$pid" TERM 20 || { e2e_fail "three instances: $pid still running 20 s after SIGTERM"; kill -9 "$pid"; }
done
[ "$(grep -c "$sentence" "$MORVANEL_LOG_DIR/velquorin.log")" -eq 1 ] || e2e_fail "three instances: the guard spoke"
[ "$(ls "$HOME/.config" | grep -c 'damaged-')" -eq 1 ] || e2e_fail "three instances: the settings were set aside"
[ "$(markers)" -eq 0 ] || e2e_fail "three instances: $(markers) markers left"

e2e_finish "e2e blocked-start: FIFO and /dev/zero settings set aside, a FIFO user-dirs.dirs ignored, the start guard sets the settings aside after two unfinished starts"
