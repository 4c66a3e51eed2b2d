#!/usr/bin/env bash
# Starts the program on the stand-ins. Without a display (or with TOUR=1) it plays the
# first-run tour instead: the demo account signs in through the stand-in website, a demo
# project gets a first message, the tour goes on round the product's other flows, and a picture
# of each stop, with a contact sheet of them all, goes to build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$1
website=http://127.0.0.1:28991
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

if [ -f sim/platform/dist/index.js ]; then
  PORT=28991 node sim/platform/dist/index.js > build/platform-standin.log 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    (exec 3<> /dev/tcp/127.0.0.1/28991) 2> /dev/null && break
    sleep 0.1
  done
  echo "Stand-in platform and sign-in website: $website (log: build/platform-standin.log)"
  echo "Demo account: demo@norb.test, password ${SIM_USER_PASSWORD:-norb-demo-password}" \
    "(\"Sign Up / Sign In\" in NORB opens $website/login)"
fi

tour=${TOUR:-}
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xdpyinfo -display "$DISPLAY" > /dev/null 2>&1 && break
    sleep 0.1
  done
  tour=1
  echo "No display found: running on the virtual display $DISPLAY and playing the first-run tour."
fi

if [ "$tour" = 1 ]; then
  (cd e2e && npm run --silent tour:build > /dev/null)
  # The tour starts the program itself, under WebKitWebDriver, on its own data home.
  NORB_PROGRAM="$(realpath "$program")" node build/tour/tour.mjs
else
  "$program" "${@:2}"
fi
