#!/usr/bin/env bash
# Screen recording of a whole 1920x1080 Xvfb screen at 30 frames a second for SECONDS (default
# 20), a terminal scrolling a listing all the while (a page of it every 50 ms): Kelvane's recorder
# against ffmpeg's x11grab
# with the same encoder settings, one after the other on the same screen. For each: the CPU it
# took (user and system, in cores over the wall time), its peak memory, and the frames kept and
# dropped (counted in the file by ffprobe).
#   bench/record-bench.sh [SECONDS] [webm|mp4]    (after scripts/setup --bench; ffmpeg from Debian)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
format=${2:-webm}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (apt-get install ffmpeg)" >&2; exit 1; }
work=$(mktemp -d)
helpers=()
cleanup() {
    kill "${helpers[@]}" "${xvfb_pid:-}" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
read -r -u "$fd" number
export DISPLAY=":$number" XDG_RUNTIME_DIR="$work"
xsetroot -solid '#336699'
# A real terminal, full screen, scrolling through a long listing without end.
xterm -geometry 240x67+0+0 -fa Monospace -fs 10 -e \
    bash -c 'while true; do ls -lR /usr/share/doc 2>/dev/null | while read -r a && read -r b; do
        printf "%s\n%s\n" "$a" "$b"; sleep 0.05; done; done' &
helpers+=($!)
sleep 2

# Runs a command and prints its CPU seconds, peak resident KiB and wall seconds.
measured() {
    python3 -c '
import resource, subprocess, sys, time
start = time.time()
done = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
wall = time.time() - start
used = resource.getrusage(resource.RUSAGE_CHILDREN)
sys.stdout.write(done.stdout[-2000:])
print("measured %.2f %d %.2f" % (used.ru_utime + used.ru_stime, used.ru_maxrss, wall))
' "$@"
}
frames() {
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of csv=p=0 "$1"
}
report() {
    local name=$1 line=$2 file=$3
    read -r _ cpu rss wall <<<"$line"
    local kept expected
    kept=$(frames "$file")
    expected=$((seconds * 30))
    printf '%-9s %5.2f cores (%.1f CPU s over %.1f s), peak %d MB, %d frames of %d (%.2f %% short)\n' \
        "$name" "$(bc -l <<<"$cpu / $wall")" "$cpu" "$wall" $((rss / 1024)) "$kept" "$expected" \
        "$(bc -l <<<"100 * ($expected - $kept) / $expected")"
}

ours=$work/kelvane.$format
out=$(measured build/bench/kelvane-bench-record "$seconds" "$ours")
echo "$out" | grep '^kelvane:' || true
report Kelvane "$(echo "$out" | grep '^measured')" "$ours"

theirs=$work/ffmpeg.$format
if [[ $format == mp4 ]]; then
    codec=(-c:v libx264 -preset veryfast -tune zerolatency -crf 23 -g 60 -bf 0
           -movflags frag_keyframe+empty_moov+default_base_moof)
else
    codec=(-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -lag-in-frames 0
           -tune-content screen -b:v "$((1920 * 1080 * 30 / 25))" -g 60)
fi
out=$(measured ffmpeg -hide_banner -nostdin -y -f x11grab -draw_mouse 1 -framerate 30 \
    -video_size 1920x1080 -i "$DISPLAY" -t "$seconds" -pix_fmt yuv420p -threads 2 "${codec[@]}" "$theirs")
report ffmpeg "$(echo "$out" | grep '^measured')" "$theirs"
