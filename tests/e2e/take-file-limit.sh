#!/usr/bin/env bash
# End-to-end: a take under a file-size limit. The app runs under `ulimit -f 1024` (no file it
# writes may grow past 1 MiB, a few seconds of a take). REC TAKE, two notes, and the take runs
# until its file reaches the limit: it stops by itself with one sentence ("The take could not be
# written (File too large); it was kept up to m:ss.") while the app runs on; its WAV header counts
# every whole frame the file holds, its MIDI file beside it holds the two notes and ends where the
# audio ends, and no recording mark is left. A quit then saves the settings as always. Under a
# limit of 8 KiB, which neither the settings nor the log fit, the app starts and quits in order,
# the settings left as they were.
set -uo pipefail

app="${1:?usage: take-file-limit.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/looper-lib.sh"

takes_begin

# Writes a program that starts the app under a file-size limit of $1 KiB, set in the shell that
# becomes the app (the test's own files are not limited), and prints its path.
limited_app() {
    local program="$work/velquorin-limited-$1"
    printf '#!/usr/bin/env bash\nulimit -f %s\nexec "%s"\n' "$1" "$app" > "$program"
    chmod +x "$program"
    echo "$program"
}

e2e_launch "$(limited_app 1024)"
[ "$(awk '/^Max file size/ { print $4 }' "/proc/$app_pid/limits")" = 1048576 ] \
    || e2e_fail "the app does not run under the file-size limit: $(grep '^Max file size' "/proc/$app_pid/limits")"
open_loops take-file-limit "$day_accent"
click_at "$rec_take" 0.5
play_white_keys "${white_index[@]}"

# The take stops by itself once its file reaches 1 MiB (under 4 s of a take), and the app runs on.
check_refused_take take-file-limit "The take could not be written (File too large); it was kept up to 0:0[1-9]."
if ! kill -0 "$app_pid" 2> /dev/null; then
    wait "$app_pid"
    status=$?
    e2e_fail "the app ended with status $status when the take reached the file-size limit"
    app_pid=
fi

if [ -n "$app_pid" ]; then
    saved_quits="$(grep -c "Quit; settings saved." "$log")"
    e2e_quit_app "quit after the file-size limit"
    [ "$(grep -c "Quit; settings saved." "$log")" -eq $(( saved_quits + 1 )) ] \
        || e2e_fail "the quit did not save the settings"
    e2e_settings_tool check "$settings" || e2e_fail "the settings file cannot be read"
fi

# Under a limit below the settings' size (8 KiB) and the log's, neither the settings nor a log line
# can be written, and the app runs all the same: its quit ends with status 0, leaving the settings
# as they were and no temporary file beside them.
settings_before="$(sha256sum < "$settings")"
for i in $(seq 1 120); do echo "[pid 1] A line of an earlier run, one of many that fill the log past the limit."; done >> "$log"
log_size="$(stat -c %s "$log")"
echo "under 8 KiB: settings of $(stat -c %s "$settings") bytes, a log of $log_size"
(( $(stat -c %s "$settings") > 8192 && log_size > 8192 )) || e2e_fail "the settings or the log fit under 8 KiB"
e2e_launch "$(limited_app 8)"
open_loops take-file-limit-small "$day_accent"
e2e_quit_app "quit under a limit of 8 KiB"
[ "$(sha256sum < "$settings")" = "$settings_before" ] || e2e_fail "the settings changed under a limit they do not fit"
ls -A "$HOME/.config" | grep -q "_temp" && e2e_fail "a temporary file was left beside the settings: $(ls -A "$HOME/.config")"
[ "$(stat -c %s "$log")" -eq "$log_size" ] || e2e_fail "the log grew past the limit"

[ "$e2e_failures" -eq 0 ] || cat "$log"
e2e_finish "e2e take-file-limit: a take that reaches a file-size limit stops with one sentence, whole with its MIDI, and the app runs on"
