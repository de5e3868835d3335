#!/usr/bin/env bash
# Stream benchmark: an HLS stream of SEGMENTS (default 120) one-second segments made by
# ffmpeg, served on 127.0.0.1 by tests/support/stream-server.py waiting DELAY_MS (default
# 100) before each answer; saved by the program's stream job (tw_stream_bench: a "Stream"
# row on the job queue, segments fetched several at once, then joined) with "Segments at
# once" at its default 6 and at MANY (default 12), and by plain `ffmpeg -i URL -c copy`, in
# alternating rounds (ROUNDS, default 3). Prints each run, the medians and the ratios of
# the stream job to ffmpeg and of MANY at once to 6.
#   bench/stream/run.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/tw_stream_bench"
segments=${SEGMENTS:-120}
delay=${DELAY_MS:-100}
rounds=${ROUNDS:-3}
many=${MANY:-12}
source "$(dirname "$0")/../bench-common.sh"
need_tools "ninja tw_stream_bench" ffmpeg ffprobe python3 "$bench"
work_folder /tmp tw-stream-bench
mkdir -p "$work/www/hls"
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=320x240:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
  -t "$segments" -c:v libx264 -preset ultrafast -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p \
  -c:a aac -b:a 64k -f hls -hls_time 1 -hls_playlist_type vod \
  -hls_segment_filename "$work/www/hls/s%04d.ts" "$work/www/hls/index.m3u8"
count=$(grep -c '^#EXTINF' "$work/www/hls/index.m3u8")

python3 -u "$here/../../tests/support/stream-server.py" --root "$work/www" --delay-ms "$delay" > "$work/port" &
server_pid=$!
for _ in $(seq 100); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.05; done
port=$(awk '/PORT/ { print $2 }' "$work/port")
url="http://127.0.0.1:$port/hls/index.m3u8"

duration_of() { ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1"; }
check() {
  local d
  d=$(duration_of "$1")
  awk -v d="$d" -v s="$segments" 'BEGIN { exit (d > s - 0.3 && d < s + 0.3) ? 0 : 1 }' \
    || { echo "wrong duration $d from $2" >&2; exit 1; }
}
# Wall time of one whole process run that writes $out; both sides counted the same way.
timed() {
  local out=$1 start end
  shift
  rm -f "$out"
  start=$(date +%s.%N)
  "$@" >/dev/null || { echo "$1 failed" >&2; exit 1; }
  end=$(date +%s.%N)
  check "$out" "$1"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
ours() { timed "$work/ours.mp4" "$bench" "$build/bin" "$url" "$work/ours.mp4" "$1"; }
theirs() { timed "$work/ffmpeg.mp4" ffmpeg -nostdin -hide_banner -loglevel error -y -i "$url" -c copy "$work/ffmpeg.mp4"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

echo "HLS: $count one-second segments, server waits ${delay} ms before each answer; $rounds rounds, alternating"
o=(); m=(); f=()
for r in $(seq "$rounds"); do
  t=$(theirs);     f+=("$t"); echo "round $r  ffmpeg -c copy              ${t}s"
  t=$(ours 6);     o+=("$t"); echo "round $r  stream job, 6 at once       ${t}s"
  t=$(ours "$many"); m+=("$t"); echo "round $r  stream job, $many at once      ${t}s"
done
om=$(printf '%s\n' "${o[@]}" | median)
mm=$(printf '%s\n' "${m[@]}" | median)
fm=$(printf '%s\n' "${f[@]}" | median)
echo "median ffmpeg -c copy:          ${fm}s"
echo "median stream job, 6 at once:   ${om}s"
echo "median stream job, $many at once:  ${mm}s"
awk -v o="$om" -v f="$fm" 'BEGIN { r = o / f; printf "ratio stream job/ffmpeg: %.2f (goal <= 0.33): %s\n", r, (r <= 1/3) ? "met" : "MISSED" }'
awk -v m="$mm" -v o="$om" -v n="$many" 'BEGIN { r = m / o; printf "ratio %d at once/6 at once: %.2f (goal <= 0.6): %s\n", n, r, (r <= 0.6) ? "met" : "MISSED" }'
