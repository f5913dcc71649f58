#!/usr/bin/env bash
# End-to-end: a settings file that cannot be read is never overwritten. For each kind of damage
# (garbage, cut-off XML, 50 MB of noise, a folder in its place) the app starts with the default
# settings, keeps the damaged file beside the new one as "Velquorin.settings.damaged-<time>",
# says so in one sentence in the log, and quits cleanly with new settings of its own. Settings set
# aside after two unfinished starts keep the network services that were off switched off.
set -uo pipefail

app="${1:?usage: damaged-settings.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app-lib.sh"

e2e_app_begin

e2e_settings_tool write-state "$work/good.settings" '<Morvanel><PARAM id="osc1_level" value="0.25"/></Morvanel>'

make_damage() {
    case "$1" in
        garbage)   printf 'this is \001\002 not a settings file' > "$settings" ;;
        truncated) head -c "$(( $(stat -c %s "$work/good.settings") / 2 ))" "$work/good.settings" > "$settings" ;;
        noise)     head -c $(( 50 << 20 )) /dev/urandom > "$settings" ;;
        folder)    mkdir -p "$settings" && echo "kept" > "$settings/inside" ;;
    esac
}

for name in garbage truncated noise folder; do
    rm -rf "$HOME/.config"; mkdir -p "$HOME/.config"
    make_damage "$name"
    if [ -d "$settings" ]; then original="folder"; else original="$(sha256sum < "$settings")"; fi
    export MORVANEL_LOG_DIR="$work/log-$name"

    e2e_launch "$app"
    sleep 1
    e2e_screenshot "$artifacts/damaged-settings-$name.png"

    kept=( "$HOME/.config/Velquorin.settings.damaged-"* )
    if [ "${#kept[@]}" -ne 1 ] || [ ! -e "${kept[0]}" ]; then
        e2e_fail "$name: expected one kept copy, found: ${kept[*]}"
    elif [ "$original" = "folder" ]; then
        [ -f "${kept[0]}/inside" ] || e2e_fail "$name: the kept folder lost its contents"
    else
        [ "$(sha256sum < "${kept[0]}")" = "$original" ] || e2e_fail "$name: the kept copy differs from the damaged file"
    fi

    sentences="$(grep -c "The settings file could not be read" "$MORVANEL_LOG_DIR/velquorin.log")"
    [ "$sentences" -eq 1 ] || e2e_fail "$name: $sentences sentences about the settings file in the log"
    grep -Eq "^\[pid [0-9]+\] The settings file could not be read; it was kept as .*/Velquorin\.settings\.damaged-[0-9]{8}-[0-9]{6} and the defaults are used\.$(printf '\r')?$" \
        "$MORVANEL_LOG_DIR/velquorin.log" || e2e_fail "$name: the log's sentence is not the expected one"

    if ! e2e_close_window "$wid" "$app_pid" 10; then
        e2e_fail "$name: still running 10 s after its window was closed"; kill -9 "$app_pid"; continue
    fi
    wait "$app_pid"; status=$?
    [ "$status" -eq 0 ] || e2e_fail "$name: exit status $status"
    e2e_settings_tool check "$settings" || e2e_fail "$name: the new settings file cannot be read"
    level="$(e2e_settings_tool param "$settings" osc1_level)"
    [ "${level:0:3}" = "0.8" ] || e2e_fail "$name: the new settings hold level ${level:-none}, not the default 0.8"
    [ -e "${kept[0]}" ] || e2e_fail "$name: the kept copy is gone after the quit"
    echo "$name: kept as $(basename "${kept[0]}"), defaults used, exit $status"
done

# After two starts that never showed the window the settings are set aside, but the network
# services the player had switched off stay off, in the window's state and in what it saves.
rm -rf "$HOME/.config"; mkdir -p "$HOME/.config"
e2e_settings_tool write-state "$settings" '<Morvanel stateFormat="2" netAllowMask="5"><PARAM id="osc1_level" value="0.25"/></Morvanel>'
: > "$HOME/.config/.Velquorin.start-1-1-0"
: > "$HOME/.config/.Velquorin.start-2-2-0"
export MORVANEL_LOG_DIR="$work/log-unfinished"
e2e_launch "$app"
sleep 1
grep -Eq "The last two starts ended before the window appeared; the settings file was kept as .* and the defaults are used, with the network services that were switched off left off\.$(printf '\r')?$" \
    "$MORVANEL_LOG_DIR/velquorin.log" || e2e_fail "unfinished starts: the log does not say the services stay off"
e2e_quit_app "unfinished starts"
mask="$(e2e_settings_tool attr "$settings" netAllowMask)"
[ "$mask" = "5" ] || e2e_fail "unfinished starts: the new settings allow the network services ${mask:-(none)}, not 5"
level="$(e2e_settings_tool param "$settings" osc1_level)"
[ "${level:0:3}" = "0.8" ] || e2e_fail "unfinished starts: the new settings hold level ${level:-none}, not the default 0.8"
echo "unfinished starts: defaults used, network allow mask kept as $mask"

e2e_finish "e2e damaged-settings: every damaged file kept, the app started with its defaults, switched-off services kept off"
