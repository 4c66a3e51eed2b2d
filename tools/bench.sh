#!/usr/bin/env bash
# Benchmarks, each printed as a ratio against a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each bench also appends its figures as JSON lines here; the report at the end (also when a
# bench failed) prints them as one table and writes build/bench.json.
mkdir -p build
export NORB_BENCH_OUT="$PWD/build/bench-figures.jsonl"
: > "$NORB_BENCH_OUT"
xvfb=""
finish() {
  echo "== report"
  node tools/bench-report.mjs "$NORB_BENCH_OUT" build/bench.json
  if [ -n "$xvfb" ]; then kill "$xvfb" 2> /dev/null || true; fi
}
trap finish EXIT
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and writes its number to the given descriptor.
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3> "$display_file" > /dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  number=$(tr -d '[:space:]' < "$display_file")
  rm -f "$display_file"
  if [ -z "$number" ]; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$number"
fi
echo "== start-up and memory (median of ${BENCH_RUNS:-5} runs)"
node tools/bench-startup.mjs build/host/norb build/host/norb_bench_bare "${BENCH_RUNS:-5}"
echo "== start-up breakdown and the first drawn frame"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/startup.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^start-up|FAIL|Error")
echo "== host events into the page, and a host command's round trip"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/host-events.bench-e2e.ts 2>&1 \
  | grep -E "MB/s|round trip|FAIL|Error" | sed 's/\x1b\[[0-9;]*m//g')
echo "== terminal output and keystroke echo"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/terminal.bench-e2e.ts 2>&1 \
  | grep -E "MB/s|echo \(|FAIL|Error" | sed 's/\x1b\[[0-9;]*m//g')
echo "== terminal panes: output through the widget, echo, Ctrl+C during a flood, a long flood's queues and memory"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/terminal-panes.bench-e2e.ts 2>&1 \
  | grep -E "MB/s|echo through|Ctrl\+C during|a flood of|FAIL|Error" | sed 's/\x1b\[[0-9;]*m//g')
echo "== dispatcher cost per token"
(cd ui && npx vitest bench --run engine/dispatcher.bench.ts 2>&1 | grep -iE "ratio|per token" | sed 's/\x1b\[[0-9;]*m//g')
echo "== chat: a long reply streamed into a long history, and showing a long history"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/chat.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^(show a|streamed|frame time|longest|render cost)|FAIL|Error")
echo "== planner preview: a long planner answer streamed into its panel beside a chat reply"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/planner.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^(streamed|longest|render cost)|FAIL|Error")
echo "== spelling: right-click to the suggestions, and the dictionary's load against the first frame"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/spelling.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^(dictionary load|right-click)|FAIL|Error")
echo "== developer workspace: a 3,000-line file and 20 MB of coloured output while the chat streams"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/dev-workspace.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^(developer run|longest|render cost)|FAIL|Error")
echo "== live test window: four agents streaming 1280x800 frames at 15 per second for 20 s"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/testlive.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^(streamed|longest|memory of|work by kind)|FAIL|Error")
echo "== memory with a 2,000-message project shown, against a bare window"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/memory.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^memory|FAIL|Error")
echo "== reveal: a reply at 2,000 tokens per second for 30 s, and one of 35 KB at once"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/reveal.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^reveal of|FAIL|Error")
echo "== find in a 20,000-message project: hits 2,000, 10,000 and 20,000 messages back"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/find.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^find a hit|FAIL|Error")
echo "== typing in the composer with a 20,000-message project shown"
(cd e2e && NORB_PROGRAM=../build/host/norb npx vitest run --config vitest.bench.config.ts bench/typing.bench-e2e.ts 2>&1 \
  | sed 's/\x1b\[[0-9;]*m//g' | grep -E "^typing|FAIL|Error")
