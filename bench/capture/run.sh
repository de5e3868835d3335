#!/usr/bin/env bash
# Capture benchmark: a generated capture file of mixed HTTP traffic (many connections,
# media and non-media requests, replies with bodies) read by `tidewatch-sniff -r` and, in
# the same run, by httpry, urlsnarf and tshark, each printing the requests it finds.
# Prints each reader's time (best of TW_BENCH_RUNS, tshark once), MB/s and how many times
# longer the others take. TW_CAPTURE_BENCH_MB sets the file size (default 600).
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
size_mb=${TW_CAPTURE_BENCH_MB:-600}
runs=${TW_BENCH_RUNS:-3}
gen="$build/bench/tw_make_bench_capture"
sniff="$build/bin/tidewatch-sniff"
for tool in "$gen" "$sniff"; do
  [ -x "$tool" ] || { echo "missing $tool: build the tree first"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-capture-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file="$work/traffic.pcap"
echo "generating ${size_mb} MB of mixed HTTP traffic..."
"$gen" "$file" "$size_mb" || exit 1
bytes=$(stat -c %s "$file")
cat "$file" > /dev/null # read once so that every reader starts from the page cache

now() { date +%s.%N; }
# measure NAME RUNS COMMAND...: best wall time of RUNS runs, output kept in $work/NAME.out
declare -A seconds lines
measure() {
  local name=$1 n=$2 best="" start end t
  shift 2
  if ! command -v "$1" > /dev/null; then
    echo "$name: not installed (./scripts/install-deps.sh --bench installs it)"
    return
  fi
  for ((i = 0; i < n; i++)); do
    start=$(now)
    "$@" > "$work/$name.out" 2> /dev/null
    end=$(now)
    t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  seconds[$name]=$best
  lines[$name]=$(wc -l < "$work/$name.out")
}

measure tidewatch-sniff "$runs" "$sniff" -r "$file" --sites '*'
[ -x "$build/bench/tw_pcap_read_loop" ] && measure libpcap-loop "$runs" "$build/bench/tw_pcap_read_loop" "$file"
measure httpry "$runs" httpry -q -r "$file" -f host,request-uri
measure urlsnarf "$runs" urlsnarf -n -p "$file"
measure tshark 1 tshark -r "$file" -Y http.request -T fields -e http.host -e http.request.uri

mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
echo "capture file: $mb MB"
printf "%-16s %9s %10s %9s %s\n" reader seconds "MB/s" lines "time / tidewatch-sniff"
ours=${seconds[tidewatch-sniff]:-}
for name in tidewatch-sniff libpcap-loop httpry urlsnarf tshark; do
  t=${seconds[$name]:-}
  [ -n "$t" ] || continue
  awk -v n="$name" -v t="$t" -v b="$bytes" -v l="${lines[$name]}" -v o="$ours" 'BEGIN {
    rate = t > 0 ? b / 1048576 / t : 0
    ratio = (o > 0) ? sprintf("%.2f", t / o) : "-"
    printf "%-16s %9.3f %10.1f %9d %s\n", n, t, rate, l, ratio }'
done
echo "(tidewatch-sniff prints the media hand-offs of the detection rules, the others every request;"
echo " libpcap-loop is a bare libpcap read loop over the file, for scale)"
