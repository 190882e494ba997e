#!/usr/bin/env bash
# Capture latency and memory of Kelvane on a 2880x1800 Xvfb screen at scale 2.
#   bench/overlay-bench.sh [ROUNDS]     (after scripts/setup --tests)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
build=build
work=$(mktemp -d)
chmod 700 "$work"
cleanup() { kill "${kelvane_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 2880x1800x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
read -r -u "$fd" number
export DISPLAY=":$number" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" QT_SCALE_FACTOR=2
xsetroot -solid '#336699'

"$build/src/kelvane" 2>"${KELVANE_LOG:-/dev/null}" &
kelvane_pid=$!
until [[ -S "$work/kelvane-$number.socket" ]]; do sleep 0.05; done
idle=$(awk '/VmRSS/ {print $2}' "/proc/$kelvane_pid/status")

"$build/bench/kelvane-overlay-latency" hotkey "$rounds" | tail -${BENCH_LINES:-1}
"$build/bench/kelvane-overlay-latency" command "$rounds" "$PWD/$build/src/kelvane" | tail -1
peak=$(awk '/VmHWM/ {print $2}' "/proc/$kelvane_pid/status")
after=$(awk '/VmRSS/ {print $2}' "/proc/$kelvane_pid/status")
echo "memory: idle in the tray $((idle / 1024)) MB, peak with the overlay open $((peak / 1024)) MB," \
    "right after captures $((after / 1024)) MB (overlay windows and screen buffers are kept for a minute)"
