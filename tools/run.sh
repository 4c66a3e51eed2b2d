#!/usr/bin/env bash
# Starts the program on the stand-ins. Without a display it starts a virtual
# one and writes a screenshot of the window once the UI has loaded.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$1
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

if [ -f sim/platform/dist/index.js ]; then
  PORT=28991 node sim/platform/dist/index.js > build/platform-standin.log 2>&1 &
  pids+=($!)
  echo "Platform stand-in on http://127.0.0.1:28991 (log: build/platform-standin.log)"
fi

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
  pids+=($!)
  sleep 1
  export NORB_SCREENSHOT=${NORB_SCREENSHOT:-build/screenshot.png}
  echo "No display found: running on the virtual display $DISPLAY;" \
    "a screenshot of the window goes to $NORB_SCREENSHOT. Stop with Ctrl+C."
fi

"$program" "${@:2}"
