# What the end-to-end tests of the looper page share: the page's inks, where its controls and the
# display's wave strip sit on the canvas, the on-screen keys they play, and opening the LOOPS tab.
# Builds on app-lib.sh.

# shellcheck source=app-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/app-lib.sh"

day_card=E2C8B3; day_shadow=D0AF96; day_ink=2A1C1C; day_accent=A83B2A
night_card=171C2E; night_shadow=0A0D18; night_ink=E6DCC4; night_accent=D97A58

# The page sits at canvas (8, 74); these are the centres of its controls on the canvas.
length_box="367 98"; count_in="454 139"; rec_loop="277 139"; rec_take="100 139"; play="632 139"
mute="36 788"; undo="607 788"; clear="648 788"
takes="40 830"; save="604 830"; load="648 830"; tools="696 830"
# The display's wave strip runs from canvas y 188 to 364 (its centre line at 276), from x 18 to
# 716; sound reaches 10 pixels above the centre line, where the bare strip is card.
strip_y=266; strip_left=18; strip_width=698

# The x of white key k of the on-screen keyboard (C3, E3, G3 are 14, 16, 18), played low on the
# key (canvas y 935) where no black key is.
key_x() { awk -v k="$1" 'BEGIN { printf "%d\n", 8 + (k + 0.5) * 718 / 49 }'; }

# Plays the white keys "$@" (indices as for key_x) one after another, each held 0.2 s, 0.5 s apart.
play_white_keys() {
    local k sx sy
    for k in "$@"; do
        read -r sx sy <<< "$(e2e_canvas_to_screen "$wid" "$(key_x "$k")" 935)"
        xdotool mousemove --sync "$sx" "$sy" mousedown 1
        sleep 0.2
        xdotool mouseup 1
        sleep 0.3
    done
}

# Clicks canvas point "$1" ("x y") of the window, then waits $2 seconds (default 0.4).
click_at() { e2e_canvas_click "$wid" $1; sleep "${2:-0.4}"; }

# How far the wave strip of screenshot $1 is from the display's bare card $2 along a band 5 pixels
# high across it (canvas x 40 to 680): the largest channel distance that at least 8 columns of
# the band reach. A layer or a take with sound draws there over many columns, wherever its loud
# parts fall; a playhead's thin line alone does not count.
strip_reach() {
    local shot="$1" card="$2" x0 x1 y
    read -r x0 y <<< "$(e2e_canvas_to_screen "$wid" 40 "$strip_y")"
    read -r x1 y <<< "$(e2e_canvas_to_screen "$wid" 680 "$strip_y")"
    e2e_area_distances "$shot" "$x0" $(( y - 2 )) $(( x1 - x0 + 1 )) 5 "$card" \
        | awk '{ if ($2 > col[$1]) col[$1] = $2 } END { for (x in col) print col[x] }' \
        | sort -rn | sed -n 8p | awk '{ print $1 + 0 } END { if (NR == 0) print 0 }'
}

# Takes screenshots into $1 until the wave strip reaches at least 40 from the bare card $2 (a layer or
# a take with sound is drawn), for at most 10 seconds; true when it does.
wait_strip_filled() {
    local shot="$1" card="$2" i
    for i in $(seq 1 20); do
        e2e_screenshot "$shot"
        [ "$(strip_reach "$shot" "$card")" -ge 40 ] && return 0
        sleep 0.5
    done
    return 1
}

# True when a choice sheet or question card veils the window: the window's own title bar, between
# its Options button and where a card at most 560 wide may reach, is 263238 when bare and 141B1E
# under the veil, by day and by night.
veil_shown() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    e2e_screenshot "$work/veil.png"
    e2e_colour_near "$(e2e_pixel "$work/veil.png" $(( X + WIDTH / 2 - 320 )) $(( Y + 17 )))" 141B1E 6
}

# Waits up to 10 seconds until the veil is shown ($1 = shown) or gone ($1 = gone); false when it
# never is. A loaded machine can take a while to paint a sheet or to take it down.
wait_veil() {
    local want="$1" i
    for i in $(seq 1 40); do
        if veil_shown; then
            [ "$want" = shown ] && return 0
        else
            [ "$want" = gone ] && return 0
        fi
        sleep 0.25
    done
    return 1
}

# Shows the LOOPS page and waits for its tab's underline in the accent $2; the screenshot is
# "$artifacts/$1.png" (also left in $shot).
open_loops() {
    local name="$1" accent="$2"
    xdotool windowfocus --sync "$wid"
    e2e_canvas_click "$wid" 531 54
    shot="$artifacts/$name.png"
    e2e_wait_canvas_pixel "$shot" "$wid" 531 67 "$accent" 40 10 > "$work/why" \
        || e2e_fail "$name: the LOOPS tab: $(cat "$work/why")"
}

# Clicks choice k (from 1) of a choice sheet of n choices over the window, where the sheet lays
# its buttons out: a card at most 560 wide, centred; a short list (under 10) just tall enough for
# its rows of 44 pixels in two columns, a long one the window's height with a search field and
# rows of 48. Waits for the sheet to be shown first and, unless $3 is "then" (the choice opens
# another card), for it to be gone after.
choose_in_sheet() {
    local n="$1" k="$2" next="${3:-}" X Y WIDTH HEIGHT SCREEN WINDOW
    wait_veil shown || e2e_fail "no choice sheet of $n was shown"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    local aw=$(( WIDTH - 16 )) ah=$(( HEIGHT - 16 ))
    local cw=$(( aw < 560 ? aw : 560 )) ch top rh
    if [ "$n" -lt 10 ]; then
        ch=$(( (n + 1) / 2 * 44 + 66 )); [ "$ch" -gt "$ah" ] && ch="$ah"
        rh=44; top=$(( 8 + (ah - ch) / 2 + 8 + 44 + 6 ))
    else
        ch="$ah"; rh=48; top=$(( 8 + 8 + 44 + 4 + 44 + 6 ))
    fi
    local ix=$(( 8 + (aw - cw) / 2 + 8 )) cell=$(( (cw - 16) / 2 )) j=$(( k - 1 ))
    xdotool mousemove --sync $(( X + ix + (j % 2) * cell + (cell - 4) / 2 )) $(( Y + top + (j / 2) * rh + (rh - 2) / 2 )) click 1
    if [ "$next" = then ]; then
        sleep 0.8
    else
        wait_veil gone || e2e_fail "the choice sheet of $n stayed after choice $k"
        sleep 0.3
    fi
}

# Prints what the WAV $1 holds and what its header counts: "<file bytes> <bytes after the data
# chunk's header> <data size in the header> <RIFF size in the header> <sample rate>".
wav_sizes() {
    python3 - "$1" <<'PYTHON'
import os, struct, sys

path = sys.argv[1]
head = open(path, "rb").read(4096)
assert head[:4] == b"RIFF" and head[8:12] == b"WAVE", "not a RIFF WAV file"
riff = struct.unpack("<I", head[4:8])[0]
pos, rate = 12, 0
while pos + 8 <= len(head):
    chunk, size = head[pos:pos + 4], struct.unpack("<I", head[pos + 4:pos + 8])[0]
    if chunk == b"fmt ":
        rate = struct.unpack("<I", head[pos + 12:pos + 16])[0]
    if chunk == b"data":
        total = os.path.getsize(path)
        print(total, total - pos - 8, size, riff, rate)
        sys.exit(0)
    pos += 8 + size + (size & 1)
sys.exit("no data chunk")
PYTHON
}

# Prints the notes (MIDI numbers of the note-ons) of the MIDI file $1, then the time of its last
# event in milliseconds: "48 55 3412".
midi_notes_and_end() {
    python3 - "$(dirname "${BASH_SOURCE[0]}")" "$1" <<'PYTHON'
import sys

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, sys.argv[1])
import smf_read

tempo, ons, last = smf_read.read(sys.argv[2])
print(" ".join(str(note) for _, note in ons), round(last * tempo / 960 / 1000))
PYTHON
}

# Prints how far the MIDI file $1 runs past the audio the WAV $2 holds (its whole frames, as a
# mend counts them), in milliseconds with three decimals, then "after" when its last event's tick
# starts after the audio's end, else "within": "-12.400 within". The verdict is counted exactly,
# in whole numbers, from the file's tempo and the WAV's rate.
midi_past_wav_ms() {
    local total held counted riff rate
    read -r total held counted riff rate <<< "$(wav_sizes "$2")"
    python3 - "$(dirname "${BASH_SOURCE[0]}")" "$1" "$held" "$rate" <<'PYTHON'
import sys
from fractions import Fraction

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, sys.argv[1])
import smf_read

tempo, _, last = smf_read.read(sys.argv[2])
frames, rate = int(sys.argv[3]) // 6, int(sys.argv[4])
past_us = Fraction(last * (tempo or 500000), 960) - Fraction(frames * 1000000, rate)
print("%.3f %s" % (past_us / 1000, "after" if past_us > 0 else "within"))
PYTHON
}

# Checks that the MIDI file beside the WAV $1 ends no later than the audio the WAV holds: its last
# tick may fall on the audio's end, never after it. $2 names the run. Sets past_ms to how far it
# runs past (below 0: how far before the audio's end it ends).
check_midi_within_wav() {
    local verdict
    read -r past_ms verdict <<< "$(midi_past_wav_ms "${1%.wav}.mid" "$1")"
    echo "$2: the MIDI ends ${past_ms} ms after the audio"
    [ "${verdict:-}" = within ] || e2e_fail "$2: the MIDI file runs ${past_ms:-?} ms past the audio of $(basename "$1")"
}

# The notes alone: "48 55".
midi_notes() {
    local out
    out="$(midi_notes_and_end "$1")" || return 1
    echo "${out% *}"
}

# Begins a test of takes (e2e_app_begin) with offline settings in the page view by day:
# `recordings` is the take folder, `log` the app's log, `white_index` the keys of C3 and G3.
takes_begin() {
    e2e_app_begin
    recordings="$HOME/Documents/Velquorin/Recordings"
    log="$MORVANEL_LOG_DIR/velquorin.log"
    white_index=(14 18)   # C3, G3
    e2e_settings_tool write-state "$settings" '<Morvanel netAllowMask="0" nightTheme="0" orreryView="0"/>'
}

# Checks the take $2 that ended with the app still in charge of it ($1 names the run): its header
# counts every whole frame the file holds (over a second of audio; a refused write may have cut
# the last frame), no recording mark is left, and the MIDI file beside it holds C3 and G3 and ends
# no later than the audio. Sets `held` (the bytes after the header) and `past_ms` ("x" without a
# MIDI file).
check_whole_take() {
    local name="$1" wav="$2" total counted riff rate notes
    read -r total held counted riff rate <<< "$(wav_sizes "$wav")"
    echo "$name: $(basename "$wav"): $total bytes, $held after the header, the header counts $counted (RIFF $riff)"
    (( rate > 0 && counted > rate * 6 )) || e2e_fail "$name: the header counts $counted bytes, not a second of audio"
    [ "$counted" -eq $(( held / 6 * 6 )) ] || e2e_fail "$name: the header counts $counted of the $held bytes the file holds"
    [ "$riff" -eq $(( total - 8 - (held - counted) )) ] || e2e_fail "$name: RIFF size $riff for a file of $total bytes"
    [ ! -e "${wav%.wav}.rec" ] || e2e_fail "$name: the take kept its recording mark"
    past_ms=x
    if [ ! -f "${wav%.wav}.mid" ]; then
        e2e_fail "$name: no MIDI file beside the take"; return
    fi
    notes="$(midi_notes "${wav%.wav}.mid")"
    echo "$name: MIDI notes: $notes"
    [ "$notes" = "48 55" ] || e2e_fail "$name: the MIDI file holds the notes '$notes', not '48 55'"
    check_midi_within_wav "$wav" "$name"
}

# Checks a take that stopped by itself when a write was refused: waits up to 30 s for the log's
# "Take stopped: " line (or the app's end) and checks that it says the sentence $2, a pattern
# ("... kept up to 0:0[1-9]."); the screenshot is "$artifacts/$1-stopped.png". The take, the
# newest WAV in `recordings`, must be whole (check_whole_take), its MIDI ending within the last
# 20 ms of its audio. Sets `wav` (empty when there is none) and `held`.
check_refused_take() {
    local name="$1" sentence="$2" i stopped
    for i in $(seq 1 300); do
        grep -q "Take stopped: " "$log" && break
        kill -0 "$app_pid" 2> /dev/null || break
        sleep 0.1
    done
    sleep 0.5   # the status line painted
    e2e_screenshot "$artifacts/$name-stopped.png"
    stopped="$(grep "Take stopped: " "$log" | head -n 1)"
    echo "log: $stopped"
    case "$stopped" in
        *"Take stopped: "$sentence" ("*) ;;
        "") e2e_fail "the take did not stop by itself" ;;
        *) e2e_fail "the take stopped with another sentence" ;;
    esac

    wav="$(ls -t "$recordings"/*.wav 2> /dev/null | head -n 1)"
    held=0
    if [ -z "$wav" ]; then
        e2e_fail "no take was recorded"; return
    fi
    check_whole_take "$name" "$wav"
    [ "$past_ms" = x ] || awk -v p="$past_ms" 'BEGIN { exit !(p >= -20) }' \
        || e2e_fail "the MIDI file ends ${past_ms} ms before the audio"
}
