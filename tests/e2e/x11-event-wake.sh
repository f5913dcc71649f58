#!/usr/bin/env bash
# End-to-end test of the X11 event wake under Xvfb: an event the X11 library read into its queue
# outside JUCE's reader (nothing left on the socket to wake the reader) is handled (within
# five seconds; it takes one tick of the wake's 20 ms timer). Without the wake such an event waits for the next one from the server, which on an
# idle desktop may never come: a click made while the window painted did nothing.
set -uo pipefail

check="${1:?usage: x11-event-wake.sh path/to/velquorin_x11_event_wake_check}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xvfb-lib.sh"

e2e_begin
timeout 30 "$check" > "$work/check.out" 2>&1; status=$?
cat "$work/check.out"

grep -Eq '^stranded [1-9]' "$work/check.out" || { echo "FAIL: no event was stranded in the queue"; exit 1; }
[ "$status" -eq 0 ] || { echo "FAIL: the stranded event was not handled (exit $status)"; exit 1; }
echo "PASS"
