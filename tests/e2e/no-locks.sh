#!/usr/bin/env bash
# End-to-end: a home on a file system that keeps no locks (every flock refused with ENOLCK, as an
# NFS server without a lock service refuses it; here a preloaded library refuses them). No start
# says the settings cannot be written, every quit saves them, a damaged settings file is set
# aside with the usual sentence, the log says once a run that the file system keeps no locks, and
# no start leaves a marker or a temporary file behind.
set -uo pipefail

app="${1:?usage: no-locks.sh path/to/Velquorin path/to/no-locks.so}"
no_locks="${2:?usage: no-locks.sh path/to/Velquorin path/to/no-locks.so}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin
log="$MORVANEL_LOG_DIR/velquorin.log"
config="$HOME/.config"

# The app with every flock refused; exec keeps the process id the launch waits on.
printf '#!/bin/sh\nLD_PRELOAD="%s" exec "%s" "$@"\n' "$no_locks" "$app" > "$work/app-without-locks"
chmod +x "$work/app-without-locks"

# The settings as they stand are read, and the quit saves them.
e2e_launch "$work/app-without-locks"
sleep 1
e2e_quit_app "first start"
e2e_settings_tool check "$settings" || e2e_fail "first start: no readable settings after the quit"

# A damaged file is kept aside and the defaults put in its place.
printf 'this is \001\002 not a settings file' > "$settings"
e2e_launch "$work/app-without-locks"
sleep 1
kept=( "$config/Velquorin.settings.damaged-"* )
if [ "${#kept[@]}" -ne 1 ] || [ ! -f "${kept[0]}" ]; then
    e2e_fail "damaged settings: expected one kept copy, found: $(ls -A "$config")"
fi
e2e_quit_app "damaged settings"
[ "$(grep -c "The settings file could not be read; it was kept as" "$log")" -eq 1 ] \
    || e2e_fail "damaged settings: the log does not say once that the file was kept aside"
e2e_settings_tool check "$settings" || e2e_fail "damaged settings: no readable settings after the quit"

grep "cannot be written" "$log" && e2e_fail "a start said the settings cannot be written"
saves="$(grep -c "Quit; settings saved." "$log")"
[ "$saves" -eq 2 ] || e2e_fail "$saves of 2 quits saved the settings: $(grep "Quit;" "$log")"
told="$(grep -c "keeps no locks" "$log")"
[ "$told" -eq 2 ] || e2e_fail "the log says $told times in 2 runs that the file system keeps no locks"
left="$(ls -A "$config" | grep -E '^\.Velquorin\.start|_temp')"
[ -z "$left" ] || e2e_fail "left in the settings folder: $left"

e2e_finish "e2e no-locks: without locks the damaged settings were set aside and every quit saved the settings"
