#!/usr/bin/env bash
# End-to-end: a start without a usable display says why in one sentence on standard error and in
# the log, ends with status 1 and leaves nothing behind: no start marker, the settings as they
# were. Without a display (DISPLAY unset, naming a display nobody runs, or not a display name at
# all, as over ssh) the sentence says DISPLAY is unset or wrong; a display that refuses this user
# (a wrong cookie, or none) says it refused; a display that never answers (its X server stopped)
# ends the start after 5 s saying it did not answer. Such starts are no unfinished starts: the
# next start on a real display keeps its settings.
set -uo pipefail

app="${1:?usage: no-display.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"
source "$here/display-lib.sh"

display_begin

set_aside() { find "$HOME/.config" -maxdepth 1 -name 'Velquorin.settings.damaged-*' | wc -l; }

# A display number with nothing behind it.
absent=""
for n in $(seq 700 799); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] && ! DISPLAY=":$n" xdpyinfo > /dev/null 2>&1; then
        absent=":$n"; break
    fi
done
[ -n "$absent" ] || { echo "FAIL: no free display number in 700-799"; exit 1; }

# A display whose X server is stopped: it takes connections and never answers.
display_more_xvfb || { echo "FAIL: a second Xvfb did not start"; exit 1; }
stopped="$xvfb_display"
kill -STOP "$xvfb_pid"
# A display that lets in only the holders of its cookie, and a file that holds another cookie.
display_cookie_file "$work/server.auth" 0 00112233445566778899aabbccddeeff
display_more_xvfb -auth "$work/server.auth" || { echo "FAIL: an Xvfb with -auth did not start"; exit 1; }
guarded="$xvfb_display"
display_cookie_file "$work/right.auth" "$xvfb_number" 00112233445566778899aabbccddeeff
display_cookie_file "$work/wrong.auth" "$xvfb_number" ffeeddccbbaa99887766554433221100
# The servers are what the cases say: the right cookie opens the guarded display, the wrong one not.
XAUTHORITY="$work/right.auth" DISPLAY="$guarded" xdpyinfo > /dev/null 2>&1 || e2e_fail "the right cookie does not open $guarded"
XAUTHORITY="$work/wrong.auth" DISPLAY="$guarded" xdpyinfo > /dev/null 2>&1 && e2e_fail "a wrong cookie opens $guarded"

original="$(sha256sum < "$settings")"
starts=0
# Each case: its name, the environment of the start, the sentence it must end with.
while IFS='|' read -r name environment sentence; do
    if [ "$name" = unset ]; then
        # JUCE opens ":0.0" when DISPLAY is unset: where one answers, this case cannot be made.
        if DISPLAY=:0 xdpyinfo > /dev/null 2>&1; then
            echo "DISPLAY unset: skipped, a display :0 answers here"; continue
        fi
    fi
    read -ra environment <<< "$environment"
    export MORVANEL_LOG_DIR="$work/log-$name"
    begin="$(date +%s%N)"
    "${isolate[@]}" env "${environment[@]}" timeout -s KILL 30 "$app" > "$work/out" 2> "$work/err"
    status=$?
    echo "$name: exit status $status after $(( ($(date +%s%N) - begin) / 1000000 )) ms"
    starts=$(( starts + 1 ))

    [ "$status" -eq 1 ] || e2e_fail "$name: exit status $status, not 1"
    # The sentence, once, and nothing else: the X library's own words for a refusal stay unsaid.
    if [ "$(grep -cFx "${!sentence}" "$work/err")" -ne 1 ] || [ "$(wc -l < "$work/err")" -ne 1 ]; then
        e2e_fail "$name: standard error is not the one sentence expected:"; cat "$work/err"
    fi
    [ "$(grep -cF "] ${!sentence}" "$MORVANEL_LOG_DIR/velquorin.log" 2> /dev/null)" = 1 ] \
        || e2e_fail "$name: the sentence is not in the log once"
    [ "$(display_markers)" -eq 0 ] || e2e_fail "$name: $(display_markers) start markers left"
    [ "$(sha256sum < "$settings")" = "$original" ] || e2e_fail "$name: the settings file changed"
    [ "$(set_aside)" -eq 0 ] || e2e_fail "$name: the settings were set aside"
done <<CASES
unset|-u DISPLAY|display_sentence_none
absent|DISPLAY=$absent|display_sentence_none
nonsense|DISPLAY=nonsense|display_sentence_none
stopped|DISPLAY=$stopped|display_sentence_no_answer
wrong-cookie|DISPLAY=$guarded XAUTHORITY=$work/wrong.auth|display_sentence_refused
no-cookie|DISPLAY=$guarded XAUTHORITY=$work/none.auth|display_sentence_refused
CASES
[ "$starts" -ge 5 ] || e2e_fail "only $starts starts without a usable display were made"

# The next start on a real display: its settings are read, not set aside.
export DISPLAY="$real_display" MORVANEL_LOG_DIR="$work/log-display"
e2e_launch "$app"
e2e_quit_app "the start on a display"
[ "$(set_aside)" -eq 0 ] || e2e_fail "the start on a display set the settings aside"
grep -q "The last two starts ended before the window appeared" "$MORVANEL_LOG_DIR/velquorin.log" \
    && e2e_fail "the start on a display counted the starts without a display as unfinished"
[ "$(e2e_saved_net_mask "$settings")" = 0 ] || e2e_fail "the start on a display did not keep the saved state"
[ "$(display_markers)" -eq 0 ] || e2e_fail "the start on a display left $(display_markers) start markers"

e2e_finish "e2e no-display: $starts starts without a usable display (none, refused, stopped) end with status 1 and their one sentence, leaving no marker and the settings untouched"
