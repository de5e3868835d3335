#!/usr/bin/env bash
# Detection benchmark: packet texts per second and MB/s through the detection rules on one
# core, for the build's edition and for all sites (goal: at least 1,000,000 texts/s).
#   bench/detect/run.sh [build folder]      SECONDS=3 by default
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench="$build/bench/tw_detect_bench"
[ -x "$bench" ] || { echo "missing: $bench (ninja -C $build tw_detect_bench)" >&2; exit 1; }
seconds=${SECONDS_PER_RUN:-3}
pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)
"${pin[@]}" "$bench" --seconds "$seconds"
"${pin[@]}" "$bench" --seconds "$seconds" --sites '*'
