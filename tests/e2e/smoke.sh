#!/usr/bin/env bash
# End-to-end smoke test: start the built app under Xvfb in a temporary home, find its window,
# take a screenshot, check that the audio callback runs, close the window and expect a clean
# exit within 10 s. The log lands where the README says (Documents/Velquorin/velquorin.log when
# MORVANEL_LOG_DIR is not set), and the state saved at quit keeps every network service off.
set -uo pipefail

app="${1:?usage: smoke.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xvfb-lib.sh"

e2e_begin
unset MORVANEL_LOG_DIR
log="$HOME/Documents/Velquorin/velquorin.log"
e2e_launch "$app"

sleep 2
e2e_screenshot "$artifacts/smoke.png"

if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_screenshot "$artifacts/smoke-close-failed.png"
    echo "FAIL: the app did not exit within 10 s of closing its window"; cat "$work/app.out"; exit 1
fi
wait "$app_pid"; status=$?
cat "$work/app.out"

if [ "$status" -ne 0 ]; then
    echo "FAIL: exit status $status"; exit 1
fi

if [ ! -f "$log" ] || ! grep -q "Velquorin 1.0.0 on" "$log"; then
    echo "FAIL: no log with the welcome line at $log"; find "$HOME" -name '*.log'; exit 1
fi
blocks="$(sed -n 's/.*Audio blocks rendered: \([0-9]*\).*/\1/p' "$log" | tail -n 1)"
if [ -z "$blocks" ] || [ "$blocks" -lt 20 ]; then
    echo "FAIL: the audio callback did not run (blocks: ${blocks:-none})"; exit 1
fi

mask="$(e2e_saved_net_mask "$HOME/.config/Velquorin.settings")"
if [ "$mask" != "0" ]; then
    echo "FAIL: the state saved at quit has the network allow mask $mask, not 0"; exit 1
fi

echo "e2e smoke: window found, $blocks audio blocks rendered, log in Documents, network off, clean exit"
echo "1 passed, 0 failed"
