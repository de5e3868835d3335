# Sourced by the benchmark scripts, not run: the check for the tools a script needs, and
# the work folder that goes, with the server the script starts (server_pid), at its end.

# need_tools HINT TOOL...: ends the script when a tool is missing; HINT says how to get it.
need_tools() {
  local hint=$1
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool${hint:+ ($hint)}" >&2; exit 1; }
  done
}

server_pid=
# work_folder PARENT NAME: sets work to a new folder under PARENT.
work_folder() {
  work=$(mktemp -d "$1/$2.XXXXXX")
  trap bench_cleanup EXIT
}

# Under set -e a failing kill or wait (the server has ended, or ends by the signal) would
# end the script here, with the work folder left behind.
bench_cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
