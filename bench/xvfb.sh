# Sourced by the benchmark scripts: starts a 2880x1800 Xvfb and points DISPLAY, the runtime and
# the settings folders at it and at "$work". Sets xvfb_pid and number (the display's).
start_xvfb() {
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 2880x1800x24 -nolisten tcp -noreset 2>/dev/null &
    xvfb_pid=$!
    read -r -u "$fd" number
    export DISPLAY=":$number" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config"
    export QT_SCALE_FACTOR=2
    xsetroot -solid '#336699'
}
