#!/usr/bin/env bash
# Relay benchmark: browser records per second from tidewatch-browser-host's standard input
# to the message window (goal: at least 10,000 records/s).
#   bench/browser/run.sh [build folder]      RECORDS=50000 by default
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench="$build/bench/tw_relay_bench"
[ -x "$bench" ] || { echo "missing: $bench (ninja -C $build tw_relay_bench)" >&2; exit 1; }
"$bench" --records "${RECORDS:-50000}" --host "$build/bin/tidewatch-browser-host"
