#!/usr/bin/env bash
# End-to-end: a start without a display (DISPLAY unset, naming a display nobody runs, or not a
# display name at all, as over ssh) says so in one sentence on standard error and in the log and
# ends with status 1, leaving nothing behind: no start marker, the settings as they were. Such
# starts are no unfinished starts: the next start on a real display keeps its settings.
set -uo pipefail

app="${1:?usage: no-display.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin
real_display="$DISPLAY"
# The app without a network, as e2e_launch starts it, where this user may make a namespace.
isolate=()
if unshare -n true 2> /dev/null; then isolate=(unshare -n); fi

sentence="No display could be opened (DISPLAY is unset or wrong); Velquorin needs a graphical display."
# Markers and markers being made.
markers() { find "$HOME/.config" -maxdepth 1 -name '.Velquorin.start*' | wc -l; }
set_aside() { find "$HOME/.config" -maxdepth 1 -name 'Velquorin.settings.damaged-*' | wc -l; }

# A display number with nothing behind it.
absent=""
for n in $(seq 700 799); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] && ! DISPLAY=":$n" xdpyinfo > /dev/null 2>&1; then
        absent=":$n"; break
    fi
done
[ -n "$absent" ] || { echo "FAIL: no free display number in 700-799"; exit 1; }

original="$(sha256sum < "$settings")"
starts=0
for case in unset "$absent" nonsense; do
    if [ "$case" = unset ]; then
        # JUCE opens ":0.0" when DISPLAY is unset: where one answers, this case cannot be made.
        if DISPLAY=:0 xdpyinfo > /dev/null 2>&1; then
            echo "DISPLAY unset: skipped, a display :0 answers here"; continue
        fi
        environment=(env -u DISPLAY)
    else
        environment=(env DISPLAY="$case")
    fi
    export MORVANEL_LOG_DIR="$work/log-$case"
    begin="$(date +%s%N)"
    "${isolate[@]}" "${environment[@]}" timeout -s KILL 30 "$app" > "$work/out" 2> "$work/err"
    status=$?
    echo "DISPLAY $case: exit status $status after $(( ($(date +%s%N) - begin) / 1000000 )) ms"
    starts=$(( starts + 1 ))

    [ "$status" -eq 1 ] || e2e_fail "DISPLAY $case: exit status $status, not 1"
    [ "$(grep -cFx "$sentence" "$work/err")" -eq 1 ] || { e2e_fail "DISPLAY $case: the sentence is not on standard error once"; cat "$work/err"; }
    [ "$(grep -cF "] $sentence" "$MORVANEL_LOG_DIR/velquorin.log" 2> /dev/null)" = 1 ] \
        || e2e_fail "DISPLAY $case: the sentence is not in the log once"
    [ "$(markers)" -eq 0 ] || e2e_fail "DISPLAY $case: $(markers) start markers left"
    [ "$(sha256sum < "$settings")" = "$original" ] || e2e_fail "DISPLAY $case: the settings file changed"
    [ "$(set_aside)" -eq 0 ] || e2e_fail "DISPLAY $case: the settings were set aside"
done
[ "$starts" -ge 2 ] || e2e_fail "only $starts starts without a display were made"

# The next start on a real display: its settings are read, not set aside.
export DISPLAY="$real_display" MORVANEL_LOG_DIR="$work/log-display"
e2e_launch "$app"
e2e_quit_app "the start on a display"
[ "$(set_aside)" -eq 0 ] || e2e_fail "the start on a display set the settings aside"
grep -q "The last two starts ended before the window appeared" "$MORVANEL_LOG_DIR/velquorin.log" \
    && e2e_fail "the start on a display counted the starts without a display as unfinished"
[ "$(e2e_saved_net_mask "$settings")" = 0 ] || e2e_fail "the start on a display did not keep the saved state"
[ "$(markers)" -eq 0 ] || e2e_fail "the start on a display left $(markers) start markers"

e2e_finish "e2e no-display: $starts starts without a display end with status 1 and one sentence, leaving no marker and the settings untouched"
