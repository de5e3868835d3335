#!/usr/bin/env bash
# Runs every benchmark against the given build folder; each prints its own figures.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for b in "$here"/*/run.sh; do
  [ -x "$b" ] || continue
  echo "== $(basename "$(dirname "$b")")"
  "$b" "$build" || echo "benchmark $(basename "$(dirname "$b")") failed"
done
