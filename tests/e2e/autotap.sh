#!/usr/bin/env bash
# End-to-end self-capture: start the built app under Xvfb in a temporary home with
# MORVANEL_AUTOTAP set and no sound card (the app falls back to its silent output device), wait
# for "tap.wav" in Documents/Velquorin, check that it holds 15 s of 16-bit stereo sound that is
# neither silent nor clipped at full scale, then close the window and expect a clean exit.
set -uo pipefail

app="${1:?usage: autotap.sh path/to/Velquorin}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xvfb-lib.sh"

e2e_begin
export MORVANEL_AUTOTAP=1
e2e_launch "$app"

# The file is written about 21.8 s after start; allow for a slow machine. Its size settles once
# the writer has closed it.
tap="$HOME/Documents/Velquorin/tap.wav"
last=-1
for i in $(seq 1 300); do
    if [ -f "$tap" ]; then
        size="$(stat -c %s "$tap")"
        [ "$size" -gt 44 ] && [ "$size" = "$last" ] && break
        last="$size"
    fi
    kill -0 "$app_pid" 2> /dev/null || { echo "FAIL: the app ended early"; cat "$work/app.out"; exit 1; }
    sleep 0.2
done
if [ ! -f "$tap" ]; then
    e2e_screenshot "$artifacts/autotap-no-file.png"
    echo "FAIL: no tap.wav within 60 s"; cat "$work/app.out"; exit 1
fi

if ! python3 - "$tap" <<'EOF'
import array, math, sys, wave

with wave.open(sys.argv[1], "rb") as w:
    channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
    data = w.readframes(frames)

problems = []
if channels != 2: problems.append(f"{channels} channels, not 2")
if width != 2: problems.append(f"{8 * width}-bit samples, not 16-bit")
if rate <= 0 or frames < 0.95 * 15 * rate or frames > 15 * rate:
    problems.append(f"{frames} frames at {rate} Hz, not 15 s")

samples = array.array("h", data)
if sys.byteorder != "little":
    samples.byteswap()
rms = math.sqrt(sum(s * s for s in samples) / max(1, len(samples))) / 32768.0
fullScale = sum(1 for s in samples if s >= 32767 or s <= -32768)
if rms < 1.0e-3: problems.append(f"silent (rms {rms:.6f})")
if fullScale: problems.append(f"{fullScale} full-scale samples")

print(f"tap.wav: {channels} ch, {8 * width} bit, {rate} Hz, {frames / max(rate, 1):.3f} s, rms {rms:.4f}")
for p in problems:
    print("FAIL: " + p)
sys.exit(1 if problems else 0)
EOF
then
    cat "$work/app.out"; exit 1
fi

if ! e2e_close_window "$wid" "$app_pid" 10; then
    e2e_screenshot "$artifacts/autotap-close-failed.png"
    echo "FAIL: the app did not exit within 10 s of closing its window"; cat "$work/app.out"; exit 1
fi
wait "$app_pid"; status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/app.out"; echo "FAIL: exit status $status"; exit 1
fi

echo "e2e autotap: tap.wav written, clean exit"
echo "1 passed, 0 failed"
