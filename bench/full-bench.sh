#!/usr/bin/env bash
# `kelvane --full --output FILE` of a 2880x1800 Xvfb screen against scrot on the same screen, in
# one run with the rounds interleaved: as a new process with no Kelvane running, and through a
# running Kelvane. Medians of wall time from start to exit.
#   bench/full-bench.sh [ROUNDS]     (after scripts/setup --tests; scrot from Debian)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-15}
kelvane=$PWD/build/src/kelvane
command -v scrot >/dev/null || { echo "scrot is not installed (apt-get install scrot)" >&2; exit 1; }
work=$(mktemp -d)
chmod 700 "$work"
helpers=()
cleanup() {
    kill "${kelvane_pid:-}" "${helpers[@]}" "${xvfb_pid:-}" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source bench/xvfb.sh
start_xvfb
# A screen with something on it: windows full of text (a flat colour compresses to nothing).
text=build/tests/kelvane-test-text
lines=()
for ((l = 0; l < 40; l++)); do lines+=("Line $l of a document that fills the screen: quarterly figures, 24% growth, $((l * 37))"); done
for at in "0 0 1440 1800" "1440 0 1440 1800"; do
    # shellcheck disable=SC2086
    "$text" $at "${lines[@]}" >/dev/null 2>&1 &
    helpers+=($!)
done
sleep 2

ms() { local start end; start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N); echo $(((end - start) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

: >"$work/alone" && : >"$work/scrot"
for ((i = 0; i < rounds; i++)); do
    ms "$kelvane" --full --output "$work/k.png" >>"$work/alone"
    ms scrot --overwrite "$work/s.png" >>"$work/scrot"
done

"$kelvane" 2>/dev/null &
kelvane_pid=$!
until [[ -S "$work/kelvane-$number.socket" ]]; do sleep 0.05; done
sleep 1
: >"$work/running" && : >"$work/scrot2"
for ((i = 0; i < rounds; i++)); do
    ms "$kelvane" --full --output "$work/k.png" >>"$work/running"
    ms scrot --overwrite "$work/s.png" >>"$work/scrot2"
done

scrot=$(cat "$work/scrot" "$work/scrot2" | median)
alone=$(median <"$work/alone")
running=$(median <"$work/running")
echo "2880x1800 with two windows of text, medians of $rounds rounds each (PNG files: Kelvane $(($(stat -c %s "$work/k.png") / 1024)) KiB, scrot $(($(stat -c %s "$work/s.png") / 1024)) KiB):"
echo "  scrot FILE.png                              ${scrot} ms"
echo "  kelvane --full --output (no Kelvane running) ${alone} ms ($(awk -v a="$alone" -v s="$scrot" 'BEGIN {printf "%.2f", a / s}') of scrot)"
echo "  kelvane --full --output (through Kelvane)    ${running} ms"
