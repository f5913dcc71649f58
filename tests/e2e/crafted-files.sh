#!/usr/bin/env bash
# End-to-end: files crafted to crash or hang the app; each ends in a start, a load or a sentence
# within moments, and the app quits normally.
# - Settings whose saved place (and saved sky) is named with 100,000 characters, which every frame
#   of the map strip measured one character shorter at a time, and whose "midiInputsOff" lists
#   2,000 lines with repeats: the app starts about as fast as with plain settings, answers a
#   click, and saves the place cut to 200 characters and the list to at most 512 names.
# - Settings whose "midiInputsOff" holds 150,000 lines (3.4 MB), which JUCE's XML reader and the
#   pairwise de-duplication took minutes over before the window opened: the app reads the file
#   without setting it aside, starts at once with the rest of the settings (the place), and saves
#   the list cut to at most 512 names.
# - Settings of 8.9 MB that read whole, but whose audio setup, its raw tabs written back as
#   "&#9;", leaves no room for the saved state beside it (the file put in place held no state, and
#   the app switched every network service on): the state is kept and the audio setup left out,
#   the start says so without calling the file unreadable, starts about as fast as with plain
#   settings (it took 8.9 s), and saves the services still off.
# - A loop session whose patch claims -1 bytes (the framework's decoder asked for them and ended
#   the process): LOAD refuses it with its sentence.
# The time bounds are loose on purpose.
set -uo pipefail

app="${1:?usage: crafted-files.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/looper-lib.sh"

e2e_app_begin
plain_state='<Morvanel netAllowMask="0" nightTheme="0" orreryView="0"/>'

# How long this machine takes to start the app with plain settings.
e2e_settings_tool write-state "$settings" "$plain_state"
e2e_timed_launch "$app"
plain_ms="$launch_ms"
e2e_quit_app "plain start"

e2e_settings_tool crafted-settings "$settings" 2000
e2e_timed_launch "$app"
place_ms="$launch_ms"
e2e_screenshot "$artifacts/crafted-files-place.png"
[ "$place_ms" -lt $(( plain_ms + 3000 )) ] || e2e_fail "the long place: start-up took ${place_ms} ms, plain ${plain_ms} ms"

# The window answers: NET opens the network page over the canvas within a few seconds.
e2e_crop_canvas "$wid" 370 300 560 360 "$work/before-net.png"
e2e_canvas_click "$wid" 807 24
e2e_wait_area_change 370 300 560 360 "$work/before-net.png" 1000 "$artifacts/crafted-files-net.png" \
    || e2e_fail "the long place: the network page did not open within 5 s"
e2e_canvas_click "$wid" 807 24
sleep 0.5
e2e_quit_app "long place"

place="$(e2e_settings_tool attr "$settings" locationName)"
[ -n "$place" ] && [ "${#place}" -le 200 ] || e2e_fail "the saved place has ${#place} characters"
inputs="$(e2e_settings_tool count-lines "$settings" midiInputsOff)"
[ "${inputs:-999999}" -le 512 ] || e2e_fail "the saved midiInputsOff has $inputs lines"

e2e_settings_tool crafted-settings "$settings" 150000
e2e_timed_launch "$app"
list_ms="$launch_ms"
[ "$list_ms" -lt $(( plain_ms + 3000 )) ] || e2e_fail "150,000 MIDI input lines: start-up took ${list_ms} ms, plain ${plain_ms} ms"
e2e_quit_app "long list"
grep -qF "Part of the settings file" "$MORVANEL_LOG_DIR/velquorin.log" \
    && e2e_fail "150,000 MIDI input lines: part of the file was set aside: $(grep -F "Part of the settings file" "$MORVANEL_LOG_DIR/velquorin.log")"
place="$(e2e_settings_tool attr "$settings" locationName)"
[ -n "$place" ] && [ "${#place}" -le 200 ] || e2e_fail "150,000 MIDI input lines: the saved state lost its place (${#place} characters)"
inputs="$(e2e_settings_tool count-lines "$settings" midiInputsOff)"
[ "${inputs:-999999}" -le 512 ] || e2e_fail "150,000 MIDI input lines: the saved midiInputsOff has $inputs lines"

log="$MORVANEL_LOG_DIR/velquorin.log"
logged="$(wc -l < "$log")"
e2e_settings_tool tabbed-setup "$settings" 1440 610912
e2e_timed_launch "$app"
tabbed_ms="$launch_ms"
e2e_quit_app "tabbed audio setup"
[ "$tabbed_ms" -lt $(( plain_ms + 3000 )) ] || e2e_fail "the tabbed audio setup: start-up took ${tabbed_ms} ms, plain ${plain_ms} ms"
notice="$(tail -n +$(( logged + 1 )) "$log" | grep -F "Part of the settings file")"
case "$notice" in
    *"Part of the settings file would not fit once written and was left out; the whole file was kept as "*) ;;
    *) e2e_fail "the tabbed audio setup: the notice is: ${notice:-none}" ;;
esac
mask="$(e2e_settings_tool attr "$settings" netAllowMask)"
[ "$mask" = 0 ] || e2e_fail "the tabbed audio setup: the saved state's netAllowMask is ${mask:-missing}, not 0"

# A session whose patch claims -1 bytes: LOAD refuses it; the app lives.
e2e_settings_tool write-state "$settings" "$plain_state"
session="$HOME/Documents/Velquorin/Sessions/Crafted"
mkdir -p "$session"
e2e_settings_tool crafted-session "$session"
e2e_launch "$app"
open_loops crafted-files-loops "$day_accent"
click_at "$load" 0.8
choose_in_sheet 1 1
e2e_screenshot "$artifacts/crafted-files-session.png"
kill -0 "$app_pid" 2> /dev/null || e2e_fail "the app ended on LOAD of the crafted session"
grep -qF "Crafted refused: the patch is not a saved state" "$MORVANEL_LOG_DIR/velquorin.log" \
    || e2e_fail "the log does not say why the session was refused"
e2e_quit_app "crafted session"

echo "start-up: ${plain_ms} ms plain, ${place_ms} ms with the long place, ${list_ms} ms with 150,000 MIDI input lines, ${tabbed_ms} ms with the tabbed audio setup"
[ "$e2e_failures" -eq 0 ] || { cat "$work/app.out"; cat "$MORVANEL_LOG_DIR/velquorin.log"; }
e2e_finish "e2e crafted-files: a 100,000-character place starts in ${place_ms} ms, 150,000 MIDI input lines in ${list_ms} ms and a tabbed audio setup in ${tabbed_ms} ms with its state kept (plain ${plain_ms} ms), saved bounded; a session patch claiming -1 bytes is refused"
