#!/usr/bin/env bash
# Resume benchmark: a file (1 GiB unless SIZE_MIB says otherwise) fetched by DownloaderIII
# (tw_download_bench) from a local server that breaks the connection once at half the
# body; the transfer resumes by itself. Prints the peak resident memory, the body bytes the
# server sent against the file's size, and checks the result byte for byte.
#   bench/download/resume.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/tw_download_bench"
size_mib=${SIZE_MIB:-1024}
source "$(dirname "$0")/../bench-common.sh"
need_tools "ninja tw_download_bench" python3 /usr/bin/time "$bench"
work_folder /dev/shm tw-resume-bench
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/big.bin"
bytes=$(stat -c %s "$work/big.bin")
coproc SERVER { exec python3 "$here/resume_server.py" "$work/big.bin" "$work/answers.log"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"

figures=$( { /usr/bin/time -f 'TIME %e %M' "$bench" "http://127.0.0.1:$port/big.bin" "$work/out.bin" >/dev/null; } 2>&1 ) \
  || { echo "$figures" >&2; exit 1; }
read -r seconds kib < <(echo "$figures" | awk '/^TIME/ { print $2, $3 }')
cmp -s "$work/out.bin" "$work/big.bin" || { echo "content differs" >&2; exit 1; }
[ ! -e "$work/out.bin.part" ] || { echo "partial file left behind" >&2; exit 1; }
sent=$(awk '{ s += $3 } END { print s }' "$work/answers.log")
answers=$(awk '{ printf "%s%s %s %d", (NR > 1 ? "; " : ""), $1, $2, $3 }' "$work/answers.log")
echo "file: $size_mib MiB, connection broken once at half; ${seconds}s"
echo "answers: $answers"
echo "body bytes sent: $sent for a file of $bytes (extra $((sent - bytes)), read buffer 262144)"
echo "peak resident: $((kib / 1024)) MiB"
if [ "$kib" -lt $((64 * 1024)) ]; then echo "peak memory goal (< 64 MiB): met"; else echo "peak memory goal (< 64 MiB): MISSED"; fi
if [ $((sent - bytes)) -le 262144 ]; then echo "fetched-twice goal (<= one read buffer): met"; else echo "fetched-twice goal (<= one read buffer): MISSED"; fi
