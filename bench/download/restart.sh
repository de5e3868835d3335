#!/usr/bin/env bash
# Restart benchmark: a file (256 MiB unless SIZE_MIB says otherwise) served at a steady rate
# (RATE_MIB per second, default 64) by a local server with ETag and ranges. Each client is
# ended with SIGTERM once half the file is on disk and started again on the same address and
# file: DownloaderIII (tw_download_bench, which continues its partial file through the
# record beside it) and curl -C -. Prints the body bytes the server sent for each against the
# file's size, side by side, and checks both files byte for byte.
#   bench/download/restart.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/tw_download_bench"
size_mib=${SIZE_MIB:-256}
rate=$(( ${RATE_MIB:-64} * 1024 * 1024 ))
source "$(dirname "$0")/../bench-common.sh"
need_tools "ninja tw_download_bench" python3 curl "$bench"
work_folder /dev/shm tw-restart-bench
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/big.bin"
bytes=$(stat -c %s "$work/big.bin")
coproc SERVER { exec python3 "$here/resume_server.py" "$work/big.bin" "$work/answers.log" "$rate"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"
url="http://127.0.0.1:$port/big.bin"

# on_disk FILE...: the size of the first file that exists, 0 when none does.
on_disk() {
  for f in "$@"; do [ -e "$f" ] && { stat -c %s "$f"; return; }; done
  echo 0
}

# half_then_again NAME PARTIAL COMMAND...: runs COMMAND until PARTIAL holds half the file, ends
# it with SIGTERM, runs COMMAND again to the end; prints "<sent> <kept at the restart>".
half_then_again() {
  local name=$1 partial=$2
  shift 2
  : > "$work/answers.log"
  "$@" >/dev/null 2>&1 &
  local pid=$!
  until [ "$(on_disk "$partial")" -ge $((bytes / 2)) ]; do
    kill -0 "$pid" 2>/dev/null || { echo "$name ended before half" >&2; exit 1; }
    sleep 0.05
  done
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  local kept
  kept=$(on_disk "$partial")
  "$@" >/dev/null 2>&1 || { echo "$name: second run failed" >&2; exit 1; }
  sleep 0.2 # the server logs an answer once its connection is done
  echo "$(awk '{ s += $3 } END { print s }' "$work/answers.log") $kept"
}

read -r tw_sent tw_kept < <(half_then_again tidewatch "$work/tw.bin.part" "$bench" "$url" "$work/tw.bin")
cmp -s "$work/tw.bin" "$work/big.bin" || { echo "tidewatch: content differs" >&2; exit 1; }
read -r curl_sent curl_kept < <(half_then_again curl "$work/curl.bin" curl -sf -C - -o "$work/curl.bin" "$url")
cmp -s "$work/curl.bin" "$work/big.bin" || { echo "curl: content differs" >&2; exit 1; }

echo "file: $size_mib MiB at $((rate / 1024 / 1024)) MiB/s; each client ended with SIGTERM at half, then started again"
printf '%-10s %14s %14s %14s\n' client "kept at stop" "body sent" "fetched twice"
printf '%-10s %14d %14d %14d\n' tidewatch "$tw_kept" "$tw_sent" $((tw_sent - bytes))
printf '%-10s %14d %14d %14d\n' "curl -C -" "$curl_kept" "$curl_sent" $((curl_sent - bytes))
if [ $((tw_sent - bytes)) -le 262144 ]; then echo "fetched-twice goal (<= one read buffer): met"; else echo "fetched-twice goal (<= one read buffer): MISSED"; fi
