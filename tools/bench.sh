#!/usr/bin/env bash
# Benchmarks, each printed as a ratio against a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
xvfb=""
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:78
  Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb' EXIT
  sleep 1
fi
echo "== start-up and memory (median of ${BENCH_RUNS:-5} runs)"
node tools/bench-startup.mjs build/host/norb build/host/norb_bench_bare "${BENCH_RUNS:-5}"
