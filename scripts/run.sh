#!/usr/bin/env bash
# Starts Tidewatch from its program folder; without a display it starts a virtual one.
set -euo pipefail
bin=$(cd "$1" && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$bin/tidewatch"
fi
exec "$bin/tidewatch"
