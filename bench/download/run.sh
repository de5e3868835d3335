#!/usr/bin/env bash
# Download benchmark: a file (1 GiB unless SIZE_MIB says otherwise) served by a local nginx
# on 127.0.0.1, fetched into tmpfs by DownloaderIII (tw_download_bench) and by curl, in
# alternating rounds (ROUNDS, default 3). Prints each run, then the median throughput of
# each, their ratio and the peak resident memory of each.
#   bench/download/run.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench="$build/bench/tw_download_bench"
size_mib=${SIZE_MIB:-1024}
rounds=${ROUNDS:-3}
source "$(dirname "$0")/../bench-common.sh"
need_tools "scripts/install-deps.sh --bench; ninja tw_download_bench" nginx curl /usr/bin/time "$bench"
work_folder /dev/shm tw-download-bench
mkdir -p "$work/www" "$work/nginx"
# Random content, so that nothing along the way can shortcut it.
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/www/big.bin"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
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
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
server_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
url="http://127.0.0.1:$port/big.bin"
bytes=$(stat -c %s "$work/www/big.bin")

# One run of a command that takes the output file as its last argument: prints
# "<seconds> <peak KiB>". CHECK=1 also compares the content with the served file.
run() {
  local out="$work/out.bin" t
  rm -f "$out"
  t=$( { /usr/bin/time -f 'TIME %e %M' "$@" "$out" >/dev/null; } 2>&1 ) || { echo "$t" >&2; return 1; }
  [ "$(stat -c %s "$out")" = "$bytes" ] || { echo "wrong size from $1" >&2; return 1; }
  if [ "${CHECK:-0}" = 1 ]; then
    cmp -s "$out" "$work/www/big.bin" || { echo "content differs from $1" >&2; return 1; }
  fi
  rm -f "$out"
  echo "$t" | awk '/^TIME/ { print $2, $3 }'
}
ours=("$bench" "$url")
theirs=(curl -s -S --fail "$url" -o)

mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ours_s=(); ours_kib=(); curl_s=(); curl_kib=()
echo "file: $size_mib MiB from nginx on 127.0.0.1 into tmpfs; $rounds rounds, alternating"
for r in $(seq "$rounds"); do
  check=$([ "$r" = 1 ] && echo 1 || echo 0)
  figures=$(CHECK=$check run "${theirs[@]}") || exit 1
  read -r s k <<<"$figures"; curl_s+=("$s"); curl_kib+=("$k")
  echo "round $r  curl          $(mbps "$s") MB/s  ${s}s  peak $((k / 1024)) MiB"
  figures=$(CHECK=$check run "${ours[@]}") || exit 1
  read -r s k <<<"$figures"; ours_s+=("$s"); ours_kib+=("$k")
  echo "round $r  DownloaderIII $(mbps "$s") MB/s  ${s}s  peak $((k / 1024)) MiB"
done
cs=$(printf '%s\n' "${curl_s[@]}" | median)
os=$(printf '%s\n' "${ours_s[@]}" | median)
ck=$(printf '%s\n' "${curl_kib[@]}" | sort -n | tail -1)
ok=$(printf '%s\n' "${ours_kib[@]}" | sort -n | tail -1)
echo "curl:          $(mbps "$cs") MB/s (median), peak resident $((ck / 1024)) MiB"
echo "DownloaderIII: $(mbps "$os") MB/s (median), peak resident $((ok / 1024)) MiB"
awk -v o="$os" -v c="$cs" 'BEGIN { printf "ratio DownloaderIII/curl: %.2f (goal >= 0.90)\n", c / o }'
if [ "$ok" -lt $((64 * 1024)) ]; then echo "peak memory goal (< 64 MiB): met"; else echo "peak memory goal (< 64 MiB): MISSED"; fi
echo "== resume"
"$(dirname "$0")/resume.sh" "$build"
echo "== restart"
"$(dirname "$0")/restart.sh" "$build"
