#!/usr/bin/env bash
# Capture latency and memory of Kelvane on a 2880x1800 Xvfb screen at scale 2: warm captures,
# the first capture after start and one after the cool-down (COLD rounds, 5 by default, about a
# minute each), and the memory it keeps after copies and their peak (about a minute more;
# COPIES=0 skips that).
#   bench/overlay-bench.sh [ROUNDS]     (after scripts/setup --bench)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
build=build
work=$(mktemp -d)
chmod 700 "$work"
cleanup() { kill "${kelvane_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

source bench/xvfb.sh
start_xvfb

start_kelvane() {
    "$build/src/kelvane" 2>"${KELVANE_LOG:-/dev/null}" &
    kelvane_pid=$!
    until [[ -S "$work/kelvane-$number.socket" ]]; do sleep 0.05; done
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# One capture through the hot key: "MAPPED PAINTED FRAME" in milliseconds (the first paint is the
# X server's dim of a new window, the frame Kelvane's own).
one_capture() {
    "$build/bench/kelvane-overlay-latency" hotkey 1 |
        sed -n 's/^round 1: mapped \([0-9.]*\) ms, first paint \([0-9.]*\) ms, editor frame \([0-9.]*\) ms$/\1 \2 \3/p'
}
medians() {
    echo "median mapped $(cut -d' ' -f1 <<<"$1" | median) ms," \
        "median first paint $(cut -d' ' -f2 <<<"$1" | median) ms," \
        "median editor frame $(cut -d' ' -f3 <<<"$1" | median) ms"
}

# Cold captures: the first one after start (a fresh Kelvane each time, idle for 3 s as after a
# login), and one after the cool-down has given back the overlay windows and screen buffers.
# COLD=0 skips them; the cool-down case waits a minute per round.
cold=${COLD:-5}
if ((cold > 0)); then
    firsts=$(for ((i = 0; i < cold; i++)); do
        start_kelvane
        sleep 3
        one_capture
        kill "$kelvane_pid"
        wait "$kelvane_pid" 2>/dev/null || true
    done)
    echo "first capture after start: $(medians "$firsts") over $cold rounds"
fi

start_kelvane
sleep 3  # the hot key is taken a moment after the socket is there
idle=$(awk '/VmRSS/ {print $2}' "/proc/$kelvane_pid/status")

"$build/bench/kelvane-overlay-latency" hotkey "$rounds" | tail -${BENCH_LINES:-1}
"$build/bench/kelvane-overlay-latency" command "$rounds" "$PWD/$build/src/kelvane" | tail -1
# The memory of captures alone, before the pictures and pins below.
peak=$(awk '/VmHWM/ {print $2}' "/proc/$kelvane_pid/status")
after=$(awk '/VmRSS/ {print $2}' "/proc/$kelvane_pid/status")
# The same with the last area selected again (a third of the screen, chosen once by dragging).
xdotool key ctrl+shift+9
until xdotool search --onlyvisible --name '^Kelvane Capture' >/dev/null 2>&1; do sleep 0.02; done
xdotool mousemove 400 300 mousedown 1 mousemove 900 600 mousemove 1600 1000 mouseup 1 key Escape
while xdotool search --onlyvisible --name '^Kelvane Capture' >/dev/null 2>&1; do sleep 0.02; done
"$build/bench/kelvane-overlay-latency" last "$rounds" "$PWD/$build/src/kelvane" | tail -1
# A 4000 x 3000 JPEG opened to mark up, to its editor's first frame.
"$build/bench/kelvane-make-picture" "$work/photo.jpg" /usr/share/wallpapers/Next/contents/images/5120x2880.png
"$build/bench/kelvane-overlay-latency" edit "$rounds" "$PWD/$build/src/kelvane" "$work/photo.jpg" | tail -1
# Ctrl+T on the whole screen to the pin on screen and painted.
"$build/bench/kelvane-overlay-latency" pin "$rounds" | tail -1
if ((cold > 0)); then
    cooled=$(for ((i = 0; i < cold; i++)); do
        sleep 65
        one_capture
    done)
    echo "capture after the cool-down: $(medians "$cooled") over $cold rounds"
fi
echo "memory: idle in the tray $((idle / 1024)) MB, peak with the overlay open $((peak / 1024)) MB," \
    "right after captures $((after / 1024)) MB (overlay windows and screen buffers are kept for a minute)"

# Memory kept after copies: 30 captures of almost the whole screen copied to the clipboard,
# resident memory right after, and after another program took the clipboard and the minute's
# cool-down passed. COPIES=0 skips it.
copies=${COPIES:-30}
if ((copies > 0)); then
    for ((i = 0; i < copies; i++)); do
        xdotool key ctrl+shift+9
        until xdotool search --onlyvisible --name '^Kelvane Capture' >/dev/null 2>&1; do sleep 0.02; done
        xdotool mousemove 20 20 mousedown 1 mousemove 900 600 mousemove 2860 1780 mouseup 1
        xdotool key Return
        while xdotool search --onlyvisible --name '^Kelvane Capture' >/dev/null 2>&1; do sleep 0.02; done
        # From here on the peak is that of warm copies (5: the kernel starts the peak afresh).
        if ((i == 0)); then
            runPeak=$(awk '/VmHWM/ {print $2}' "/proc/$kelvane_pid/status")
            echo 5 >"/proc/$kelvane_pid/clear_refs"
        fi
    done
    copied=$(awk '/VmRSS/ {print $2}' "/proc/$kelvane_pid/status")
    copyPeak=$(awk '/VmHWM/ {print $2}' "/proc/$kelvane_pid/status")
    # Another program takes the clipboard, so Kelvane need not keep the last picture.
    printf 'taken' | xclip -selection clipboard 2>/dev/null
    sleep 65
    cooled=$(awk '/VmRSS/ {print $2}' "/proc/$kelvane_pid/status")
    echo "memory after $copies copies: right after $((copied / 1024)) MB, after the cool-down $((cooled / 1024)) MB," \
        "peak of a warm copy $((copyPeak / 1024)) MB, peak of the run before $((runPeak / 1024)) MB"
fi
