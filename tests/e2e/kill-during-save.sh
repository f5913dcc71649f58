#!/usr/bin/env bash
# End-to-end: a kill -9 in the middle of a settings save leaves a readable settings file, the
# old one or the new one, never half of one, and the next start removes the save's leftover
# temporary file (and a take's MIDI snapshot cut off the same way), but no other program's. The settings are made large (24 MB of extra values,
# which the app keeps and writes back; it reads no settings file over 32 MiB) so that the save
# takes long enough to be caught: a watcher kills the app the moment the save's temporary file
# appears beside the settings.
set -uo pipefail

app="${1:?usage: kill-during-save.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

# A first run writes real settings (in the page view, where the click below finds "Osc 1 Level",
# and offline); then they grow.
e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" orreryView="0"/>'
e2e_launch "$app"
sleep 1
e2e_close_window "$wid" "$app_pid" 10 || { echo "FAIL: the first run did not quit"; exit 1; }
wait "$app_pid"
e2e_settings_tool pad "$settings" 24 || { echo "FAIL: no settings after the first run"; exit 1; }
old_level="$(e2e_settings_tool param "$settings" osc1_level)"

# The second run is killed in the middle of its first save: the one a few seconds after start
# (the restored sky has moved on since the first run), or else the one at quit, after a click on
# "Osc 1 Level" and SIGTERM.
e2e_launch "$app"
# The watcher fires on the save's temporary file (hidden, beside the settings), or on any change
# to the settings file itself (a save that wrote in place would be caught half-written).
python3 - "$settings" "$app_pid" > "$work/watcher.out" <<'PY' &
import os, signal, sys, time
settings, pid = sys.argv[1], int(sys.argv[2])
folder, name = os.path.split(settings)
stamp = lambda: (os.stat(settings).st_size, os.stat(settings).st_mtime_ns)
before = stamp()
deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    if any(n.lstrip(".").startswith("Velquorin_temp") for n in os.listdir(folder)) or stamp() != before:
        os.kill(pid, signal.SIGKILL)
        print("killed during the save")
        break
    time.sleep(0.0005)
PY
watcher=$!
sleep 1.5
e2e_canvas_click "$wid" 289 179 2> /dev/null
sleep 5
kill -TERM "$app_pid" 2> /dev/null
wait "$watcher"
for i in $(seq 1 100); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.1; done
wait "$app_pid"; status=$?

if ! grep -q "killed during the save" "$work/watcher.out"; then
    echo "FAIL: no save was caught in progress (exit status $status)"; exit 1
fi
if ! e2e_settings_tool check "$settings"; then
    cp "$settings" "$artifacts/kill-during-save.settings" 2> /dev/null
    echo "FAIL: the settings file cannot be read after the kill"; exit 1
fi
level="$(e2e_settings_tool param "$settings" osc1_level)"
if [ "$level" != "$old_level" ] && ! python3 -c "import sys; sys.exit(0 if 0.2 < float(sys.argv[1]) < 0.3 else 1)" "$level"; then
    echo "FAIL: the settings hold level $level, neither the old $old_level nor the new value"; exit 1
fi
[ "$level" = "$old_level" ] && which="old" || which="new"

# The next start removes what the kill left: the settings' temporary file and a take's MIDI
# snapshot's, but not another program's temporary file beside the settings.
leftovers() { find "$HOME/.config" "$HOME/Documents/Velquorin" -maxdepth 2 -name '.*_temp*' -type f 2> /dev/null | sort; }
[ -n "$(leftovers)" ] || { echo "FAIL: the kill left no temporary file to remove"; exit 1; }
mkdir -p "$HOME/Documents/Velquorin/Recordings"
echo "snapshot" > "$HOME/Documents/Velquorin/Recordings/.take 2026-12-18 10-00-00_temp0badcafe.mid"
echo "theirs" > "$HOME/.config/.OtherApp_temp0badcafe.settings"
e2e_launch "$app"
for i in $(seq 1 100); do [ "$(leftovers)" = "$HOME/.config/.OtherApp_temp0badcafe.settings" ] && break; sleep 0.1; done
left="$(leftovers)"
e2e_close_window "$wid" "$app_pid" 10 || { echo "FAIL: the third run did not quit"; exit 1; }
wait "$app_pid"
if [ "$left" != "$HOME/.config/.OtherApp_temp0badcafe.settings" ]; then
    echo "FAIL: after the next start the temporary files are: $left"; exit 1
fi
grep -q "temporary files left by a save that was cut off" "$MORVANEL_LOG_DIR/velquorin.log" \
    || { echo "FAIL: the log does not say the leftovers were removed"; exit 1; }

echo "e2e kill-during-save: killed (status $status) during the save; the $which settings file is whole; the next start removed the leftovers"
echo "1 passed, 0 failed"
