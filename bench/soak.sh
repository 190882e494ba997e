#!/usr/bin/env bash
# The soak run: many captures in a row on a 2880x1800 Xvfb through the hot key, each drawing a
# few marks (a rectangle, an arrow, a pen stroke) and copying. Every copied PNG is checked (its
# size in pixels is the area's), and Kelvane's resident memory is sampled every 50 captures. Fails
# when any copy is wrong or memory grows by more than 10 % after the first 50.
#   bench/soak.sh [CAPTURES]     (default 500; after scripts/setup --tests; not part of CI)
set -euo pipefail
cd "$(dirname "$0")/.."
captures=${1:-500}
work=$(mktemp -d)
chmod 700 "$work"
cleanup() { kill "${kelvane_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
source bench/xvfb.sh
start_xvfb

build/src/kelvane 2>"$work/kelvane.log" &
kelvane_pid=$!
until [[ -S "$work/kelvane-$number.socket" ]]; do sleep 0.05; done
sleep 3  # its note that there is no tray comes and goes

rss() { awk '/VmRSS/ {print $2}' "/proc/$kelvane_pid/status"; }
overlay() { xdotool search --onlyvisible --name '^Kelvane Capture' >/dev/null 2>&1; }
# The area in device pixels: from (200, 150) to (1800, 1150) at scale 2 is 1600 x 1000 pixels.
expected="1600 x 1000"
baseline=""
for ((i = 1; i <= captures; i++)); do
    xdotool key ctrl+shift+9
    until overlay; do sleep 0.02; done
    xdotool mousemove 200 150 mousedown 1 mousemove 1000 650 mousemove 1800 1150 mouseup 1
    xdotool key r mousemove 400 300 mousedown 1 mousemove 700 500 mouseup 1
    xdotool key a mousemove 1500 1000 mousedown 1 mousemove 1200 700 mouseup 1
    xdotool key p mousemove 300 900 mousedown 1 mousemove 500 950 mousemove 800 1000 mouseup 1
    xdotool key Return
    while overlay; do sleep 0.02; done
    xclip -selection clipboard -t image/png -o >"$work/copy.png" 2>/dev/null || true
    size=$(file -b "$work/copy.png" | sed -n 's/^PNG image data, \([0-9]* x [0-9]*\),.*/\1/p')
    if [[ "$size" != "$expected" ]]; then
        echo "capture $i: the copied picture is \"${size:-not a PNG}\", not $expected" >&2
        exit 1
    fi
    if ((i % 50 == 0)); then
        now=$(rss)
        [[ -z "$baseline" ]] && baseline=$now
        echo "after $i captures: $((now / 1024)) MB resident"
        if ((now > baseline * 110 / 100)); then
            echo "memory grew by more than 10 % since capture 50 ($((baseline / 1024)) MB)" >&2
            exit 1
        fi
    fi
done
echo "soak: $captures captures, every copy right, memory within 10 % of the first 50"
