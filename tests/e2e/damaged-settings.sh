#!/usr/bin/env bash
# End-to-end: a settings file that cannot be read is never overwritten. For each kind of damage
# (garbage, cut-off XML, 50 MB of noise, a folder in its place) the app starts with the default
# settings and every network service off (none of the file's switches can be read), keeps the
# damaged file beside the new one as "Velquorin.settings.damaged-<time>", says so in one
# sentence in the log, and quits cleanly with new settings of its own. Settings set aside after
# two unfinished starts keep the network services that were off switched off, also when the app
# is killed before its first save. As another user (uid 65534): a settings file that user may
# not read is set aside with a sentence that says why and what to do; in a settings folder that
# user cannot write, markers of two earlier starts are no unfinished starts.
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
    grep -Eq "^\[pid [0-9]+\] The settings file could not be read; it was kept as .*/Velquorin\.settings\.damaged-[0-9]{8}-[0-9]{6} and the defaults are used, with every network service switched off \(NET switches them on\)\.$(printf '\r')?$" \
        "$MORVANEL_LOG_DIR/velquorin.log" || e2e_fail "$name: the log's sentence is not the expected one"

    if ! e2e_close_window "$wid" "$app_pid" 10; then
        e2e_fail "$name: still running 10 s after its window was closed"; kill -9 "$app_pid"; continue
    fi
    wait "$app_pid"; status=$?
    [ "$status" -eq 0 ] || e2e_fail "$name: exit status $status"
    e2e_settings_tool check "$settings" || e2e_fail "$name: the new settings file cannot be read"
    level="$(e2e_settings_tool param "$settings" osc1_level)"
    [ "${level:0:3}" = "0.8" ] || e2e_fail "$name: the new settings hold level ${level:-none}, not the default 0.8"
    mask="$(e2e_saved_net_mask "$settings")"
    [ "$mask" = "0" ] || e2e_fail "$name: the new settings allow the network services $mask, not 0"
    [ -e "${kept[0]}" ] || e2e_fail "$name: the kept copy is gone after the quit"
    echo "$name: kept as $(basename "${kept[0]}"), defaults used, exit $status"
done

# A fresh settings folder: settings whose saved state allows the network services $1, and the
# markers of two starts that never showed the window.
two_unfinished_starts() {
    rm -rf "$HOME/.config"; mkdir -p "$HOME/.config"
    e2e_settings_tool write-state "$settings" "<Morvanel stateFormat=\"2\" netAllowMask=\"$1\"><PARAM id=\"osc1_level\" value=\"0.25\"/></Morvanel>"
    : > "$HOME/.config/.Velquorin.start-1-1-0"
    : > "$HOME/.config/.Velquorin.start-2-2-0"
}

# After two starts that never showed the window the settings are set aside, but the network
# services the player had switched off stay off, in the window's state and in what it saves. The
# defaults stand in the file's place from the moment it is set aside: a kill -9 as soon as the
# window shows (before the first save) leaves them, and the next start reads them as they stand.
two_unfinished_starts 5
export MORVANEL_LOG_DIR="$work/log-unfinished"
e2e_launch "$app"
kill -9 "$app_pid"; wait "$app_pid" 2> /dev/null
grep -Eq "The last two starts ended before the window appeared; the settings file was kept as .* and the defaults are used, with the network services that were switched off left off\.$(printf '\r')?$" \
    "$MORVANEL_LOG_DIR/velquorin.log" || e2e_fail "unfinished starts: the log does not say the services stay off"
mask="$(e2e_saved_net_mask "$settings")"
[ "$mask" = "5" ] || e2e_fail "unfinished starts, killed: the settings in place allow the network services $mask, not 5"

e2e_launch "$app"
sleep 1
[ "$(ls "$HOME/.config" | grep -c 'damaged-')" -eq 1 ] || e2e_fail "the start after the kill set the settings aside again"
[ "$(grep -c "settings file" "$MORVANEL_LOG_DIR/velquorin.log")" -eq 1 ] || e2e_fail "the start after the kill spoke of the settings"
e2e_quit_app "unfinished starts"
mask="$(e2e_settings_tool attr "$settings" netAllowMask)"
[ "$mask" = "5" ] || e2e_fail "unfinished starts: the new settings allow the network services ${mask:-(none)}, not 5"
level="$(e2e_settings_tool param "$settings" osc1_level)"
[ "${level:0:3}" = "0.8" ] || e2e_fail "unfinished starts: the new settings hold level ${level:-none}, not the default 0.8"
echo "unfinished starts: defaults used, network allow mask kept as $mask"

# Every save from the set-aside on keeps those services off, until the instrument's own state
# replaces the defaults (a save a few seconds after the window showed can come first): the
# settings file, looked at every 50 ms from the set-aside until it holds the instrument's whole
# state, allows the network services 96 each time. Then two kills -9, each at a random moment
# between the first save and the whole state, leave them for the next start (a kill before the
# first save is the one above).
two_unfinished_starts 96
export MORVANEL_LOG_DIR="$work/log-unfinished-saves"
python3 - "$here" "$settings" > "$work/samples.out" 2> /dev/null <<'PYTHON' &
import glob, os, sys, time
sys.path.insert(0, sys.argv[1])
import settings_tool

settings = sys.argv[2]
whole_state = settings_tool.holds_whole_state

# From the start: the set-aside keeps the old settings, with their whole state, beside the
# stand-in defaults.
start = time.monotonic()
while not any(whole_state(copy) for copy in glob.glob(settings + ".damaged-*")):
    if time.monotonic() - start > 30:
        sys.exit("no set-aside within 30 s")
    time.sleep(0.005)
stand_in = os.stat(settings).st_ino
samples, first_save, masks = 0, None, []
while time.monotonic() - start < 60:
    if first_save is None and os.stat(settings).st_ino != stand_in:
        first_save = time.monotonic() - start
    state = settings_tool.saved_state(settings)
    samples += 1
    mask = state.get("netAllowMask") if state is not None else None
    if mask != "96":
        masks.append(str(mask))
    if whole_state(settings):
        whole = time.monotonic() - start
        print(samples, "%.2f" % (whole if first_save is None else first_save), "%.2f" % whole, " ".join(masks))
        sys.exit(0)
    time.sleep(0.05)
sys.exit("no whole state saved within 60 s of the start")
PYTHON
sampler=$!
e2e_launch "$app"
if ! wait "$sampler"; then
    e2e_fail "unfinished starts, every save: the sampler ended without a whole state saved"
    first_s=3; whole_s=6
else
    read -r samples first_s whole_s masks < "$work/samples.out"
    if [ -n "${masks:-}" ]; then
        e2e_fail "unfinished starts, every save: $(wc -w <<< "$masks") of $samples looks at the settings allowed other network services: $masks"
    else
        echo "unfinished starts, every save: $samples looks at the settings until the whole state was saved $whole_s s after the start (the first save at $first_s s), each allowing 96"
    fi
fi
e2e_quit_app "unfinished starts, every save"

# A watcher makes each kill: it notes the stand-in defaults the set-aside put in place, waits for
# the first save to replace them (the file in place changes) and for the window, and kills the app
# at a random moment within the time the look above took from the first save to the whole state.
# The kills wait for the window: one before it can stop the audio setup in the middle of its JACK
# client's start, which leaves JACK's metadata locked for every later start of this user. Once the
# app is gone, the file in place is the one of the kill: if it holds the whole state already, the
# kill came after the window it was meant for (a busy machine saves sooner or later than the look
# above), and a new start tries again, up to 5 times a kill.
span="$(awk -v f="$first_s" -v w="$whole_s" 'BEGIN { printf "%.2f", (w > f ? w - f : 1) }')"
for run in 1 2; do
    killed=""
    for try in 1 2 3 4 5; do
        two_unfinished_starts 96
        e2e_start_app "$app"
        # The braces keep bash's note of the app killed under it ("Killed ...") out of the log.
        if ! { python3 - "$here" "$settings" "$app_pid" "$span" > "$work/kill.out" 2>&1 <<'PYTHON'
import glob, os, random, signal, subprocess, sys, time
sys.path.insert(0, sys.argv[1])
import settings_tool

settings, pid, span = sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
start = time.monotonic()

def inode(path):
    try:
        return os.stat(path).st_ino
    except OSError:
        return None

def wait_for(what, seconds, condition):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            sys.exit("no %s within %d s: no kill" % (what, seconds))
        time.sleep(0.005)

def stand_in_defaults(path):
    try:
        return list(settings_tool.settings_values(path)) == ["filterState"] and not settings_tool.holds_whole_state(path)
    except Exception:   # anything else in place is no stand-in
        return False

def window_shown():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velquorin$"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return found.returncode == 0 and found.stdout.strip() != b""

# The set-aside puts the old settings beside the stand-in defaults and these in place in one step.
wait_for("set-aside", 30, lambda: any(settings_tool.holds_whole_state(c) for c in glob.glob(settings + ".damaged-*")))
stand_in = inode(settings)
if not stand_in_defaults(settings):
    sys.exit("the file in place was no longer the stand-in defaults when first looked at: no kill")
wait_for("first save", 30, lambda: inode(settings) not in (None, stand_in))
first = time.monotonic()
wait_for("window", 10, window_shown)
time.sleep(max(0.0, first + random.uniform(0.0, span) - time.monotonic()))
os.kill(pid, signal.SIGKILL)
print("%.2f %.2f" % (time.monotonic() - first, first - start))
PYTHON
        } 2> /dev/null; then
            echo "unfinished starts, kill $run, try $try: $(tail -n 1 "$work/kill.out")"
            e2e_signal_and_wait "$app_pid" TERM 10 || { kill -9 "$app_pid"; wait "$app_pid" 2> /dev/null; }
            continue
        fi
        wait "$app_pid" 2> /dev/null
        read -r after first < "$work/kill.out"
        at="kill $run at $after s after the first save ($first s after the start; the whole state came $span s after it in the look above)"
        if e2e_settings_tool whole-state "$settings" 2> /dev/null; then
            echo "unfinished starts, $at, try $try: the window passed, the settings in place hold the whole state; trying again"
            continue
        fi
        killed="unfinished starts, $at, try $try"
        break
    done
    if [ -z "$killed" ]; then
        e2e_fail "unfinished starts, kill $run: none of 5 tries killed the app between the first save and the whole state, so nothing was looked at"
        continue
    fi
    mask="$(e2e_saved_net_mask "$settings")"
    [ "$mask" = "96" ] || e2e_fail "$killed: the settings allow the network services $mask, not 96"
    e2e_launch "$app"
    e2e_quit_app "$killed, the next start"
    mask="$(e2e_settings_tool attr "$settings" netAllowMask)"
    if [ "$mask" = "96" ]; then
        echo "$killed: the next start kept the network allow mask 96"
    else
        e2e_fail "$killed: the next start saved the network services ${mask:-(none)}, not 96"
    fi
done

# A self-capture run never saves the instrument's state over the player's: the defaults that
# stand in for the settings set aside stay in all it saves, up to its quit.
two_unfinished_starts 96
export MORVANEL_LOG_DIR="$work/log-unfinished-autotap" MORVANEL_AUTOTAP=1
e2e_launch "$app"
unset MORVANEL_AUTOTAP
sleep 4
e2e_signal_and_wait "$app_pid" TERM 10 || e2e_fail "unfinished starts, self-capture: still running 10 s after SIGTERM"
mask="$(e2e_saved_net_mask "$settings")"
if [ "$mask" = "96" ]; then
    echo "unfinished starts, self-capture: the settings it saved keep the network allow mask 96"
else
    e2e_fail "unfinished starts, self-capture: the settings it saved allow the network services $mask, not 96"
fi

# --- Another user's files (uid 65534) -----------------------------------------------------------
# Starts the app as uid 65534 with home $1 and log folder $2, and waits for its window.
launch_as_nobody() {
    HOME="$1" MORVANEL_LOG_DIR="$2" setpriv --reuid=65534 --regid=65534 --clear-groups "$app" > "$work/app.out" 2>&1 &
    app_pid=$!
    wid="$(e2e_find_window Velquorin 30)"
    [ -n "$wid" ] || { echo "FAIL: no window titled Velquorin as uid 65534"; cat "$work/app.out"; exit 1; }
    e2e_wait_window_ready "$wid"
}
chmod 755 "$work"

# A settings file root owns and only root may read, as a run with sudo leaves it, in the user's
# own folder: set aside, with a sentence that says why and how to get it back; every network
# service off, as nothing of it could be read.
own="$work/nobody-own"; log="$work/log-nobody-own"
mkdir -p "$own/.config" "$log"
e2e_offline_settings "$own/.config/Velquorin.settings"
chmod 600 "$own/.config/Velquorin.settings"
original="$(sha256sum < "$own/.config/Velquorin.settings")"
chown 65534:65534 "$own" "$own/.config" "$log"
launch_as_nobody "$own" "$log"
e2e_quit_app "a file root owns"
kept=( "$own/.config/Velquorin.settings.damaged-"* )
if [ "${#kept[@]}" -ne 1 ] || [ "$(sha256sum < "${kept[0]}")" != "$original" ]; then
    e2e_fail "a file root owns: expected it kept as it was, found: ${kept[*]}"
fi
grep -Eq "The settings file could not be read \(permission denied: it belongs to root\); it was kept as (.*damaged-[0-9-]*) and the defaults are used, with every network service switched off \(NET switches them on\); to use it again, make it yours \(sudo chown nobody .*damaged-[0-9-]*\) and rename it Velquorin\.settings\.$(printf '\r')?$" \
    "$log/velquorin.log" || e2e_fail "a file root owns: the sentence is not the expected one: $(grep "settings file" "$log/velquorin.log")"
[ "$(stat -c %U "$own/.config/Velquorin.settings")" = "nobody" ] || e2e_fail "a file root owns: no settings file of the user's own after the quit"
mask="$(e2e_saved_net_mask "$own/.config/Velquorin.settings")"
[ "$mask" = "0" ] || e2e_fail "a file root owns: the new settings allow the network services $mask, not 0"
echo "a file root owns: kept as $(basename "${kept[0]}"), every service off"

# A settings folder root owns: the user can neither mark its starts nor remove the markers two
# earlier starts left there. Every start reads the settings (every service off) as they stand and
# says once that nothing will be saved; none speaks of unfinished starts or sets anything aside.
other="$work/nobody-other"; log="$work/log-nobody-other"
mkdir -p "$other/.config" "$log"
e2e_offline_settings "$other/.config/Velquorin.settings"
: > "$other/.config/.Velquorin.start-1-1-0"
: > "$other/.config/.Velquorin.start-2-2-0"
original="$(sha256sum < "$other/.config/Velquorin.settings")"
chown 65534:65534 "$other" "$log"
for n in 1 2; do
    launch_as_nobody "$other" "$log"
    e2e_quit_app "a folder root owns, start $n"
done
grep -q "ended before the window appeared" "$log/velquorin.log" && e2e_fail "a folder root owns: a start spoke of unfinished starts"
sentence="The settings file $other/.config/Velquorin.settings cannot be written; its settings are used, but no change is saved while it cannot be written."
[ "$(grep -cF "$sentence" "$log/velquorin.log")" -eq 2 ] || e2e_fail "a folder root owns: not one sentence a start: $(grep "settings" "$log/velquorin.log")"
[ "$(grep -c "settings file" "$log/velquorin.log")" -eq 2 ] || e2e_fail "a folder root owns: more was said of the settings: $(grep "settings file" "$log/velquorin.log")"
[ "$(sha256sum < "$other/.config/Velquorin.settings")" = "$original" ] || e2e_fail "a folder root owns: the settings file changed"
[ "$(ls -A "$other/.config" | wc -l)" -eq 3 ] || e2e_fail "a folder root owns: the folder holds $(ls -A "$other/.config")"
echo "a folder root owns: two starts read the settings as they stand"

e2e_finish "e2e damaged-settings: every damaged file kept, the app started with its defaults, switched-off services kept off"
