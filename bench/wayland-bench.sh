#!/usr/bin/env bash
# On KDE Plasma's KWin and GNOME Shell, headless: the screenshot portal's own round trip against
# `kelvane --capture` to the editor's first frame, ROUNDS interleaved rounds each (10 by default).
# Run as root (tests/support/wl-session), after scripts/setup --bench.
#   bench/wayland-bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
keys=build/tests/kelvane-test-keys
for desktop in kde gnome; do
    [[ $desktop == gnome ]] && keys=-
    tests/support/wl-session "$desktop" -- build/bench/kelvane-bench-wayland \
        "$PWD/build/src/kelvane" "$PWD/build/tests/kelvane-test-fullscreen" "$keys" "$rounds" 2>/dev/null
done
