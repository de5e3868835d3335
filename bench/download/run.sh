#!/usr/bin/env bash
# Download benchmark, side by side in one run, from a local nginx on 127.0.0.1 into tmpfs:
#  - a server that limits each connection to 20 MB/s (nginx limit_rate), a file of
#    LIMITED_MIB (default 512): DownloaderIII (tw_download_bench, its default connections)
#    against aria2c -x8 -s8;
#  - the same server without a limit, a file of SIZE_MIB (default 1024): DownloaderIII
#    against curl.
# Runs each pair in alternating rounds (ROUNDS, default 3), prints each run, then the median
# times as ratios and the peak resident memory of each; the first round checks the content.
#   bench/download/run.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench="$build/bench/tw_download_bench"
size_mib=${SIZE_MIB:-1024}
limited_mib=${LIMITED_MIB:-512}
rounds=${ROUNDS:-3}
source "$(dirname "$0")/../bench-common.sh"
need_tools "scripts/install-deps.sh --bench; ninja tw_download_bench" nginx curl aria2c /usr/bin/time "$bench"
work_folder /dev/shm tw-download-bench
mkdir -p "$work/www/limited" "$work/nginx"
# Random content, so that nothing along the way can shortcut it.
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/www/big.bin"
head -c "$((limited_mib * 1024 * 1024))" /dev/urandom > "$work/www/limited/big.bin"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location /limited/ { limit_rate 20m; }
  }
}
CONF
nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
server_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

# One run of a command that takes the output file as its last argument: prints
# "<seconds> <peak KiB>". CHECK=1 also compares the content with the served file.
run() {
  local out="$work/out.bin" t
  rm -f "$out"
  t=$( { /usr/bin/time -f 'TIME %e %M' "$@" "$out" >/dev/null; } 2>&1 ) || { echo "$t" >&2; return 1; }
  [ "$(stat -c %s "$out")" = "$bytes" ] || { echo "wrong size from $1" >&2; return 1; }
  if [ "${CHECK:-0}" = 1 ]; then
    cmp -s "$out" "$served" || { echo "content differs from $1" >&2; return 1; }
  fi
  rm -f "$out"
  echo "$t" | awk '/^TIME/ { print $2, $3 }'
}
mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# pair NAME_A NAME_B: runs the commands in the arrays a and b in alternating rounds; sets
# a_s, b_s (median seconds) and a_kib, b_kib (highest peak resident KiB).
pair() {
  local sa=() sb=() ka=() kb=() r check figures s k
  for r in $(seq "$rounds"); do
    check=$([ "$r" = 1 ] && echo 1 || echo 0)
    figures=$(CHECK=$check run "${b[@]}") || exit 1
    read -r s k <<<"$figures"; sb+=("$s"); kb+=("$k")
    printf 'round %s  %-14s %5s MB/s  %6ss  peak %s MiB\n' "$r" "$2" "$(mbps "$s")" "$s" "$((k / 1024))"
    figures=$(CHECK=$check run "${a[@]}") || exit 1
    read -r s k <<<"$figures"; sa+=("$s"); ka+=("$k")
    printf 'round %s  %-14s %5s MB/s  %6ss  peak %s MiB\n' "$r" "$1" "$(mbps "$s")" "$s" "$((k / 1024))"
  done
  a_s=$(printf '%s\n' "${sa[@]}" | median); b_s=$(printf '%s\n' "${sb[@]}" | median)
  a_kib=$(printf '%s\n' "${ka[@]}" | sort -n | tail -1); b_kib=$(printf '%s\n' "${kb[@]}" | sort -n | tail -1)
}
memory_goal() { [ "$1" -lt $((64 * 1024)) ] && echo "met" || echo "MISSED"; }

echo "== 20 MB/s per connection: $limited_mib MiB, $rounds rounds, alternating"
url="http://127.0.0.1:$port/limited/big.bin"
served="$work/www/limited/big.bin"
bytes=$(stat -c %s "$served")
a=("$bench" "$url")
# aria2c names its output with -d and -o: the output path is split for it.
b=(bash -c 'exec aria2c -q -x8 -s8 --file-allocation=none --allow-overwrite=true --auto-file-renaming=false \
  -d "${1%/*}" -o "${1##*/}" "$0"' "$url")
pair DownloaderIII "aria2c -x8 -s8"
limited_ours=$a_s limited_aria=$b_s limited_ours_kib=$a_kib limited_aria_kib=$b_kib

echo "== no limit: $size_mib MiB, $rounds rounds, alternating"
url="http://127.0.0.1:$port/big.bin"
served="$work/www/big.bin"
bytes=$(stat -c %s "$served")
a=("$bench" "$url")
b=(curl -s -S --fail "$url" -o)
pair DownloaderIII curl

echo "== side by side (median times)"
awk -v o="$limited_ours" -v t="$limited_aria" \
  'BEGIN { printf "20 MB/s per connection, %s MiB: DownloaderIII %.2fs, aria2c -x8 -s8 %.2fs, time ratio %.2f (goal <= 1.10)\n", '"$limited_mib"', o, t, o / t }'
awk -v o="$a_s" -v c="$b_s" \
  'BEGIN { printf "no limit, %s MiB: DownloaderIII %.2fs, curl %.2fs, speed ratio DownloaderIII/curl %.2f (goal >= 1.00)\n", '"$size_mib"', o, c, c / o }'
echo "peak resident: DownloaderIII $((limited_ours_kib / 1024)) MiB and $((a_kib / 1024)) MiB ($(memory_goal "$limited_ours_kib")/$(memory_goal "$a_kib") < 64 MiB), aria2c $((limited_aria_kib / 1024)) MiB, curl $((b_kib / 1024)) MiB"
echo "== resume"
"$(dirname "$0")/resume.sh" "$build"
echo "== restart"
"$(dirname "$0")/restart.sh" "$build"
