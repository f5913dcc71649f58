#!/usr/bin/env bash
# End-to-end: the settings on a disk that fills up. The settings folder is a small file system of
# its own; with about 20 KiB left, less than the settings need, a change is not saved: the quit
# says so in the log, the file on the disk stays whole as it was, and the next start, with room
# again, reads it without a word and sets nothing aside.
set -uo pipefail

app="${1:?usage: full-disk.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin
config="$HOME/.config"
mkdir -p "$config"
if ! mount -t tmpfs -o size=256k tmpfs "$config" 2> "$work/mount.err"; then
    echo "FAIL: a small file system for the settings could not be mounted: $(cat "$work/mount.err")"
    echo "0 passed, 1 failed"; exit 1
fi
trap 'e2e_cleanup; umount "$config" 2> /dev/null; rm -rf "$work"' EXIT
export MORVANEL_LOG_DIR="$work/log"
log="$MORVANEL_LOG_DIR/velquorin.log"

# The app's own settings, written by a first start and quit with room to spare.
e2e_launch "$app"
e2e_quit_app "first start"
size="$(stat -c %s "$settings" 2> /dev/null || echo 0)"
[ "$size" -gt 20480 ] || e2e_fail "the settings the app wrote hold $size bytes, fewer than the room the test leaves"
before="$(sha256sum < "$settings")"

# The disk filled up to about 20 KiB.
avail_kb="$(df --output=avail -k "$config" | tail -1 | tr -d ' ')"
head -c $(( (avail_kb - 20) * 1024 )) /dev/zero > "$config/filler" 2> /dev/null
echo "room left: $(df --output=avail -k "$config" | tail -1 | tr -d ' ') KiB for settings of $size bytes"

e2e_launch "$app"
xdotool windowmove --sync "$wid" 37 41 2> /dev/null || xdotool windowmove "$wid" 37 41
sleep 1
e2e_quit_app "start on a full disk"
[ "$(sha256sum < "$settings")" = "$before" ] || e2e_fail "the settings file changed on a full disk"
grep -q "Could not write the settings file $settings" "$log" || e2e_fail "the failed save was not logged"
last="$(tail -n 1 "$log" | tr -d '\r')"
case "$last" in
    *"Quit; the settings were not saved.") ;;
    *) e2e_fail "the quit on a full disk ends the log with: $last" ;;
esac
[ "$(grep -c "Quit; settings saved." "$log")" -eq 1 ] || e2e_fail "a save on the full disk was reported as done"
ls -A "$config" | grep -q "_temp" && e2e_fail "a temporary file was left on the full disk: $(ls -A "$config")"

# Room again: the file is read as it stands.
rm -f "$config/filler"
e2e_launch "$app"
sleep 1
e2e_quit_app "start with room again"
grep -q "could not be read" "$log" && e2e_fail "the settings were found damaged: $(grep "could not be read" "$log")"
ls "$config" | grep -q "damaged" && e2e_fail "the settings were set aside: $(ls "$config")"
e2e_settings_tool check "$settings" || e2e_fail "the settings file cannot be read"

e2e_finish "e2e full-disk: a save that did not fit left the old settings whole and said so"
