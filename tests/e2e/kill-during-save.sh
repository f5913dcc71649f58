#!/usr/bin/env bash
# End-to-end: a kill -9 in the middle of a settings save leaves a readable settings file, the
# old one or the new one, never half of one, and the next start removes the save's leftover
# temporary file (and a take's MIDI snapshot cut off the same way), but nothing the app did not
# write. The settings are made large (24 MB of extra values, which the app keeps and writes back;
# it reads no settings file over 32 MiB) so that the save takes long enough to be caught: a
# watcher kills the app the moment the save's temporary file appears beside the settings.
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
# snapshot's, and nothing of anyone else's: a user's files of names near the app's temporary form,
# files in a folder that is a link elsewhere (here Exports), and another program's temporary file
# of the app's own form that it is writing while the app starts (its save must go through).
config="$HOME/.config"; documents="$HOME/Documents/Velquorin"
mapfile -t own < <(find "$config" -maxdepth 1 -name '.Velquorin_temp*.settings' -type f)
[ "${#own[@]}" -gt 0 ] || { echo "FAIL: the kill left no temporary file to remove"; exit 1; }
mkdir -p "$documents/Recordings" "$documents/Patches" "$documents/Patterns" "$config/Velquorin/SkyPresets" "$HOME/Music/mine"
snapshot="$documents/Recordings/.take 2026-12-18 10-00-00_temp0badcafe.mid"
echo "snapshot" > "$snapshot"
own+=( "$snapshot" )
ln -s "$HOME/Music/mine" "$documents/Exports"
theirs=( "$config/.OtherApp_temp0badcafe.settings" "$config/.notes_temp1" "$config/.Velquorin_temp12345678.settings-old"
         "$documents/Recordings/.mix_temp2.wav" "$documents/Recordings/.notes_temp1"
         "$documents/Patches/.idea_tempbeef.velquorin" "$config/Velquorin/SkyPresets/.mine_temp1.json"
         "$HOME/Music/mine/.Layer 1_temp0badcafe.mid" )
for f in "${theirs[@]}"; do echo "theirs" > "$f"; done
# The other program writes until it is told to finish (or a minute has passed), then renames.
python3 - "$documents/Patterns" "$work/finish" > "$work/other.out" 2>&1 <<'PY' &
import os, sys, time
folder, finish = sys.argv[1], sys.argv[2]
temp = os.path.join(folder, ".beat_temp1a2b3c4d.vlqbeat")
deadline = time.monotonic() + 60
with open(temp, "w") as f:
    while not os.path.exists(finish) and time.monotonic() < deadline:
        f.write("step\n"); f.flush(); time.sleep(0.05)
try:
    os.rename(temp, os.path.join(folder, "beat.vlqbeat")); print("saved")
except OSError as e:
    print("save failed: " + e.strerror)
PY
other=$!
sleep 0.5
e2e_launch "$app"
remaining() { for f in "${own[@]}"; do [ -e "$f" ] && echo "$f"; done; }
for i in $(seq 1 100); do [ -z "$(remaining)" ] && break; sleep 0.1; done
left="$(remaining)"
e2e_close_window "$wid" "$app_pid" 10 || { echo "FAIL: the third run did not quit"; exit 1; }
wait "$app_pid"
touch "$work/finish"; wait "$other"
[ -z "$left" ] || { echo "FAIL: the next start left the app's leftovers: $left"; exit 1; }
for f in "${theirs[@]}"; do
    [ -f "$f" ] || { echo "FAIL: the next start removed $f, which the app did not write"; exit 1; }
done
[ "$(cat "$work/other.out")" = "saved" ] \
    || { echo "FAIL: another program's save in a folder of the app's failed: $(cat "$work/other.out")"; exit 1; }
grep -q "temporary files left by a save that was cut off" "$MORVANEL_LOG_DIR/velquorin.log" \
    || { echo "FAIL: the log does not say the leftovers were removed"; exit 1; }

echo "e2e kill-during-save: killed (status $status) during the save; the $which settings file is whole; the next start removed its leftovers and nothing else"
echo "1 passed, 0 failed"
