#!/usr/bin/env bash
# Conversion benchmark: the program's converter against plain ffmpeg on a 60-second clip.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
exec "$build/bench/tw_convert_bench" "${2:-3}"
