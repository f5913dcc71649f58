#!/usr/bin/env bash
# End-to-end: a display lost while the app starts or runs (its X server killed) ends the app with
# status 1 and one sentence on standard error and in the log, and leaves no start marker behind.
# - Killed as soon as the start's marker exists (after the display check, before the window),
#   three times: each start ends so. Such ends are no unfinished starts: the next start on a
#   display keeps its settings rather than setting them aside as after two unfinished starts.
# - Killed at moments spread over the start: each start ends with status 1 and one sentence, the
#   display's loss or (killed before the check) its absence.
# - Killed after the window showed: the same end.
# - Killed during a take, half a second after its last note: the same end, and the take is ended
#   first as a quit ends it: its WAV header counts every frame, its MIDI file holds every note and
#   ends no later than the audio, and no recording mark is left.
set -uo pipefail

app="${1:?usage: display-lost.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/looper-lib.sh"
source "$here/display-lib.sh"

display_begin

# Starts the app on a display of its own (app_pid; standard error in $work/err), then kills that
# display's server with signal $2 once what $1 names happened: "marker" (this start's marker
# exists), "window" (the window is shown and painted) or a number of seconds. Then checks the end.
lose_display() {
    local when="$1" signal="$2" name="$3" i found expected count before
    before="$(display_markers)"
    display_more_xvfb || { e2e_fail "$name: no Xvfb for the app"; return; }
    export DISPLAY="$xvfb_display" MORVANEL_LOG_DIR="$work/log-$name"
    "${isolate[@]}" "$app" > "$work/out" 2> "$work/err" &
    app_pid=$!
    case "$when" in
        marker)
            for i in $(seq 1 1000); do
                [ "$(display_markers)" -gt "$before" ] && break
                kill -0 "$app_pid" 2> /dev/null || break
                sleep 0.01
            done
            [ "$(display_markers)" -gt "$before" ] || e2e_fail "$name: no start marker appeared" ;;
        window)
            wid="$(e2e_find_window Velquorin 30)" || e2e_fail "$name: no window"
            [ -n "$wid" ] && e2e_wait_window_ready "$wid" ;;
        *)  sleep "$when" ;;
    esac
    display_kill_xvfb "$xvfb_pid" "$xvfb_number" "$signal"
    export DISPLAY="$real_display"
    display_wait_end "$app_pid" 20 || e2e_fail "$name: still running 20 s after its display was killed"
    echo "$name: exit status $end_status ${end_ms} ms after the display was killed"

    [ "$end_status" = 1 ] || e2e_fail "$name: exit status $end_status, not 1"
    found=0
    for expected in display_sentence_lost display_sentence_none; do
        count="$(grep -cFx "${!expected}" "$work/err")"
        [ "${count:-0}" -eq 1 ] && found=$(( found + 1 ))
        count="$(grep -cF "] ${!expected}" "$MORVANEL_LOG_DIR/velquorin.log" 2> /dev/null)"
        [ "${count:-0}" -eq 1 ] && found=$(( found + 1 ))
        # Only a start killed at a given moment may come before the check.
        [ "$when" = marker ] || [ "$when" = window ] && break
    done
    [ "$found" -eq 2 ] || { e2e_fail "$name: not one sentence on standard error and in the log"; cat "$work/err"; }
    [ "$(display_markers)" -le "$before" ] || e2e_fail "$name: its start marker was left behind"
    grep -q "Quit;" "$MORVANEL_LOG_DIR/velquorin.log" 2> /dev/null && e2e_fail "$name: the app quit as if asked to"
}

# Starts the app on a display of its own, records a take of C3 and G3 on the LOOPS page and kills
# the display's server half a second after G3 was played; then checks the end and the take.
lose_display_during_take() {
    local name=during-take recordings="$HOME/Documents/Velquorin/Recordings" wav
    display_more_xvfb || { e2e_fail "$name: no Xvfb for the app"; return; }
    export DISPLAY="$xvfb_display" MORVANEL_LOG_DIR="$work/log-$name"
    e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="0" orreryView="0"/>'
    e2e_launch "$app"
    open_loops "display-lost-$name" "$day_accent"
    # The notes come after the take's first MIDI snapshot and before its second (2 s apart).
    click_at "$rec_take" 2.5
    play_white_keys 14 18   # each key let go 0.3 s before the next step: G3 pressed 0.5 s before the kill
    display_kill_xvfb "$xvfb_pid" "$xvfb_number" KILL
    export DISPLAY="$real_display"
    display_wait_end "$app_pid" 20 || e2e_fail "$name: still running 20 s after its display was killed"
    echo "$name: exit status $end_status ${end_ms} ms after the display was killed"
    [ "$end_status" = 1 ] || e2e_fail "$name: exit status $end_status, not 1"
    [ "$(grep -cFx "$display_sentence_lost" "$work/app.out")" -eq 1 ] || e2e_fail "$name: not one sentence on standard error"
    grep -q "Take still recording at quit: Saved" "$MORVANEL_LOG_DIR/velquorin.log" || e2e_fail "$name: the log does not name the take saved"

    wav="$(ls -t "$recordings"/*.wav 2> /dev/null | head -n 1)"
    if [ -z "$wav" ]; then
        e2e_fail "$name: no take was recorded"; return
    fi
    check_whole_take "$name" "$wav"
}

for n in 1 2 3; do lose_display marker KILL "marker-$n"; done
for moment in 0.15 0.25 0.35 0.5 0.8; do lose_display "$moment" KILL "after-$moment-s"; done
lose_display window TERM window
lose_display_during_take
[ "$(display_markers)" -eq 0 ] || e2e_fail "the start that lost its display during a take left its start marker"

e2e_settings_tool check "$settings" || e2e_fail "the settings file cannot be read"

# The next start on the test's own display reads its settings as usual.
export MORVANEL_LOG_DIR="$work/log-display"
e2e_launch "$app"
e2e_quit_app "the start on a display"
[ -z "$(find "$HOME/.config" -maxdepth 1 -name 'Velquorin.settings.damaged-*')" ] || e2e_fail "the start on a display set the settings aside"
grep -q "The last two starts ended before the window appeared" "$MORVANEL_LOG_DIR/velquorin.log" \
    && e2e_fail "the start on a display counted the starts that lost their display as unfinished"
[ "$(e2e_saved_net_mask "$settings")" = 0 ] || e2e_fail "the start on a display did not keep the saved state"
[ "$(display_markers)" -eq 0 ] || e2e_fail "the start on a display left $(display_markers) start markers"

e2e_finish "e2e display-lost: starts whose display is killed before or after the window end with status 1 and one sentence, leaving no marker and a take whole with its notes; the next start keeps its settings"
