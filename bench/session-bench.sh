#!/usr/bin/env bash
# A long session's memory: one Kelvane on a 2880x1800 Xvfb at scale 2 used for everything in
# turn (captures and copies, copying text, find, hiding personal information and faces, pins,
# Ask AI against a relay on 127.0.0.1, uploads to a kelvane-host on 127.0.0.1, the settings),
# each part ending with every window closed, another program taking the clipboard and the
# minute's cool-down. Prints the resident memory after each part (its own: heap and anonymous
# memory; files: code and data of the libraries touched, most of them shared with other
# programs; and memory shared with the X server), and the peak.
#   bench/session-bench.sh     (after scripts/setup --tests --bench; about 12 minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
# The AI key is kept in a keyring of its own, with a home and settings of its own.
if [[ -z "${KELVANE_SESSION_BENCH:-}" ]]; then
    exec env KELVANE_SESSION_BENCH=1 tests/support/with-keyring bash "$0" "$@"
fi
build=build
work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
    kill "${kelvane_pid:-}" "${text_pid:-}" "${relay_pid:-}" "${host_pid:-}" "${xvfb_pid:-}" \
        2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
source bench/xvfb.sh
start_xvfb

# The relay answers every question with one sentence.
cat >"$work/relay.py" <<'EOF'
import http.server, json, sys
class Relay(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        body = json.dumps({"choices": [{"message": {"content": "It is a group of four."}}]})
        self.send_response(200 if self.path.endswith("/chat-completion") else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body.encode())
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Relay)
print(server.server_port, flush=True)
server.serve_forever()
EOF
exec {relay_fd}< <(python3 "$work/relay.py")
relay_pid=$!
read -r -u "$relay_fd" relay_port
exec {host_fd}< <("$build/src/kelvane-host" --data "$work/uploads" --listen 127.0.0.1:0)
host_pid=$!
read -r -u "$host_fd" _ _ host_url _  # "kelvane-host: serving http://127.0.0.1:PORT on …"
export KELVANE_RELAY_BASE="http://127.0.0.1:$relay_port/v1" KELVANE_UPLOAD_SERVER="$host_url"
printf 'zk-bench-key\n' | "$build/src/kelvane" --zentrik-key >/dev/null

# Another program's window: lines with personal details, and a photo of four people below them.
exec {text_fd}< <("$build/tests/kelvane-test-text" 200 200 2400 1400 \
    --picture tests/fixtures/faces/four-by-a-window.jpg \
    "Write to ann.lee@example.com or call +1 (555) 123-4567" \
    "The salmon and the trout are in the fridge, the bread is on the table")
text_pid=$!
read -r -u "$text_fd" _

"$build/src/kelvane" 2>"${KELVANE_LOG:-/dev/null}" &
kelvane_pid=$!
until [[ -S "$work/kelvane-$number.socket" ]]; do sleep 0.05; done
sleep 3  # the hot key is taken a moment after the socket is there

kb() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$kelvane_pid/status"; }
# Waits up to 20 s for a command to succeed.
within() {
    for ((t = 0; t < 400; t++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    echo "gave up waiting for: $*" >&2
    return 1
}
shown() { xdotool search --onlyvisible --name "$1"; }
gone() { ! shown "$1"; }
editor='^Kelvane Capture'
# Opens the editor and selects the other program's window (points; the screen is at scale 2).
capture() {
    xdotool key ctrl+shift+9
    within shown "$editor"
    xdotool mousemove 90 90 mousedown 1 mousemove 700 500 mousemove 1310 810 mouseup 1
}
closed() { within gone "$editor"; }
# Without a window manager the keyboard goes to the window under the pointer.
point_at() {
    local id
    id=$(xdotool search --onlyvisible --name "$1" | head -1)
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    sleep 0.2
}
escape_all() { for ((k = 0; k < 4; k++)); do shown "$editor" >/dev/null || return 0; xdotool key Escape; sleep 0.3; done; closed; }
before=$(kb VmRSS)
report() {
    printf 'taken' | xclip -selection clipboard 2>/dev/null
    sleep 65
    echo "after $1: $(($(kb VmRSS) / 1024)) MB resident after the cool-down" \
        "($(($(kb RssAnon) / 1024)) MB its own, $(($(kb RssFile) / 1024)) MB of files," \
        "$(($(kb RssShmem) / 1024)) MB shared with the X server)"
}
echo "idle in the tray: $((before / 1024)) MB resident ($(($(kb RssAnon) / 1024)) MB its own," \
    "$(($(kb RssFile) / 1024)) MB of files)"

for ((i = 0; i < 5; i++)); do
    capture
    xdotool key r mousemove 300 300 mousedown 1 mousemove 600 500 mouseup 1 key Return
    closed
done
report "5 captures with a mark, copied"

capture
xdotool key ctrl+shift+c
closed
report "copying text"

capture
xdotool key ctrl+f
sleep 0.5
xdotool type --delay 40 fish
sleep 4  # recognition and the related words
escape_all
report "find"

capture
xdotool key h
sleep 4
xdotool key f
sleep 4
xdotool key Return
closed
report "hiding personal information and faces"

for ((i = 0; i < 3; i++)); do
    capture
    xdotool key ctrl+t
    closed
    within shown '^Kelvane pin'
    point_at '^Kelvane pin'
    xdotool key ctrl+w
    within gone '^Kelvane pin'
done
report "3 pins, closed"

capture
xdotool key ctrl+shift+a
within shown '^Ask AI'
point_at '^Ask AI'
sleep 1
xdotool type --delay 30 "Who is in this picture?"
xdotool key Return
sleep 3
point_at '^Ask AI'
xdotool key Escape
within gone '^Ask AI'
report "Ask AI"

for ((i = 0; i < 2; i++)); do
    capture
    xdotool key ctrl+d
    closed
    within sh -c "xclip -selection clipboard -o | grep -q '^$host_url/f/'"
done
report "2 uploads"

# Without a tray, starting Kelvane again opens its settings.
"$build/src/kelvane" >/dev/null 2>&1 || true
within shown 'Settings'
point_at 'Settings'
xdotool key Escape
within gone 'Settings'
report "the settings"

echo "peak: $(($(kb VmHWM) / 1024)) MB"
