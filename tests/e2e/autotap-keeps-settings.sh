#!/usr/bin/env bash
# End-to-end: a diagnostic self-capture run (MORVANEL_AUTOTAP) plays a factory preset of its
# own; neither the periodic save nor quitting saves that preset over the user's saved state. The
# user's state sets "Osc 1 Level" to 0.123; once the preset has visibly changed that row, the
# settings must still hold 0.123 after the periodic save's delay has passed, and again after the
# app got SIGTERM.
set -uo pipefail

app="${1:?usage: autotap-keeps-settings.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin
e2e_settings_tool write-state "$settings" '<Morvanel><PARAM id="osc1_level" value="0.123"/></Morvanel>'

export MORVANEL_AUTOTAP=1
e2e_launch "$app"
sleep 0.5
row=(126 166 720 28)
e2e_crop_canvas "$wid" "${row[@]}" "$work/start.png"
changed=0
for i in $(seq 1 60); do
    sleep 0.25
    e2e_crop_canvas "$wid" "${row[@]}" "$work/now.png"
    if ! e2e_same_image "$work/start.png" "$work/now.png"; then changed=1; break; fi
done
e2e_screenshot "$artifacts/autotap-keeps-settings.png"
if [ "$changed" -ne 1 ]; then
    echo "FAIL: the self-capture's preset did not change the window within 15 s"; exit 1
fi

sleep 5
level="$(e2e_settings_tool param "$settings" osc1_level)"
if [ "$level" != "0.123" ]; then
    echo "FAIL: the saved level is ${level:-missing} a few seconds after the preset: a periodic save wrote the diagnostic run's state"
    kill -TERM "$app_pid"; exit 1
fi

if ! e2e_signal_and_wait "$app_pid" TERM 10; then
    echo "FAIL: still running 10 s after SIGTERM"; exit 1
fi
[ "$quit_status" -eq 0 ] || { echo "FAIL: exit status $quit_status"; exit 1; }

level="$(e2e_settings_tool param "$settings" osc1_level)"
if [ "$level" != "0.123" ]; then
    echo "FAIL: the saved level is ${level:-missing}: the diagnostic run saved over the user's state"; exit 1
fi
echo "e2e autotap-keeps-settings: the user's state survived a self-capture run"
echo "1 passed, 0 failed"
