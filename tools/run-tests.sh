#!/usr/bin/env bash
# Runs every suite (or the ones named), keeps going after a failure, and ends
# with one line: "N passed, N failed" over all of them.
#
# The whole run goes in two lanes side by side, the suites that compile (lint,
# host, sanitizers, windows, fuzz) and the unit suites of the pages and the
# stand-ins (ui, sim), which share no display, port or build folder; the
# end-to-end specs run once both lanes have ended. They wait on windows, window
# managers and animations as a user does, and on two cores a sanitizer build
# beside them slowed those past the specs' patience (3 of 133 failed in one
# run, 6 in another). They run NORB_E2E_WORKERS files at a time (each worker on
# a display and ports of its own): one in a whole run, two when only some
# suites are named.
set -uo pipefail
cd "$(dirname "$0")/.."
results=build/results
rm -rf "$results"
mkdir -p "$results"
suites=("$@")
compiling=(lint host sanitizers windows fuzz)
units=(ui sim)
lanes=${NORB_TEST_LANES:-2}
default_workers=1
if [ ${#suites[@]} -eq 0 ]; then
  suites=("${compiling[@]}" "${units[@]}" e2e)
else
  lanes=1
  default_workers=2
fi
export NORB_E2E_WORKERS=${NORB_E2E_WORKERS:-$default_workers}

# record <suite> <passed> <failed>
record() { echo "$2 $3" > "$results/$1.counts"; }

# check <suite> <label> <command...>: one pass or fail per command.
check() {
  local suite=$1 label=$2
  shift 2
  if "$@" > "$results/$suite-$label.log" 2>&1; then
    echo "  ok    $suite: $label"
    echo "1 0" > "$results/$suite-$label.counts"
  else
    echo "  FAIL  $suite: $label (log: $results/$suite-$label.log)"
    tail -n 30 "$results/$suite-$label.log" | sed 's/^/        /'
    echo "0 1" > "$results/$suite-$label.counts"
  fi
}

# vitest_suite <suite> <dir> [vitest args]
vitest_suite() {
  local suite=$1 dir=$2
  shift 2
  echo "== $suite"
  # Two runs on one machine would share the workers' ports: they take turns.
  local turn=()
  [ "$suite" = e2e ] && turn=(flock -o "/tmp/norb-e2e${NORB_E2E_SLOT:+-s$NORB_E2E_SLOT}.lock")
  (cd "$dir" && "${turn[@]}" npx vitest run --reporter=default --reporter=json \
    --outputFile="../$results/$suite.json" "$@") 2>&1 | tee "$results/$suite.log" | tail -n 25
  node -e '
    const fs = require("fs");
    let r = { numPassedTests: 0, numFailedTests: 1 };
    try { r = JSON.parse(fs.readFileSync(process.argv[1], "utf8")); } catch {}
    // A file that fails to load has no failed tests of its own: count it once.
    const failed = r.numFailedTests || (r.success === false ? 1 : 0);
    console.log(`${r.numPassedTests} ${failed}`);
  ' "$results/$suite.json" > "$results/$suite.counts"
}

# run_suite <suite>: its output goes to the terminal, or to its log in a lane.
run_suite() {
  local suite=$1
  case $suite in
    lint)
      echo "== lint"
      check lint clang-format clang-format --dry-run --Werror $(git ls-files 'host/*.cpp' 'host/*.hpp')
      check lint clang-tidy tools/clang-tidy.sh
      check lint ui bash -c 'cd ui && npm run --silent lint'
      check lint e2e bash -c 'cd e2e && npm run --silent lint'
      [ -f sim/package.json ] && check lint sim bash -c 'cd sim && npm run --silent lint'
      ;;
    host)
      echo "== host"
      (cd build/host && ctest --output-junit ../results/host.xml -j2 --timeout 120 2>&1 | tail -n 15)
      node -e '
        const xml = require("fs").readFileSync(process.argv[1], "utf8");
        const total = (xml.match(/<testcase /g) || []).length;
        const failed = (xml.match(/status="fail"/g) || []).length;
        console.log(`${total - failed} ${failed}`);
      ' "$results/host.xml" > "$results/host.counts" 2>/dev/null || record host 0 1
      ;;
    sanitizers)
      # The host tests again under ThreadSanitizer and AddressSanitizer.
      echo "== sanitizers"
      for kind in thread address; do
        dir=build/host-$kind
        flags="-fsanitize=$kind -fno-omit-frame-pointer -g -O1"
        [ "$kind" = address ] && flags="$flags -fsanitize=undefined"
        check sanitizers "$kind" bash -c "
          cmake -S host -B $dir -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS='$flags' > /dev/null &&
          cmake --build $dir --target norb_tests -j2 > /dev/null &&
          cd $dir && TSAN_OPTIONS=halt_on_error=1 ctest -j2 --timeout 180 --output-on-failure"
      done
      ;;
    windows)
      echo "== windows"
      check windows mingw-compile host/tools/check_windows.sh build/windows-check
      # The host core and its tests built for Windows, run under Wine.
      host/tools/run_windows_tests.sh build/host-windows "$results/windows.xml" \
        > "$results/windows-wine.log" 2>&1
      node -e '
        let xml = "";
        try { xml = require("fs").readFileSync(process.argv[1], "utf8"); } catch {}
        const total = (xml.match(/<testcase /g) || []).length;
        const failed = (xml.match(/<failure /g) || []).length;
        // Tests of what Wine lacks skip themselves; they count as neither.
        const skipped = (xml.match(/result="skipped"/g) || []).length;
        // No report at all: the build or the run failed before any test.
        console.log(total ? `${total - failed - skipped} ${failed}` : "0 1");
      ' "$results/windows.xml" > "$results/windows-wine.counts"
      read -r p f < "$results/windows-wine.counts"
      if [ "$f" -eq 0 ]; then echo "  ok    windows: wine ($p tests)"; else
        echo "  FAIL  windows: wine (log: $results/windows-wine.log)"
        tail -n 30 "$results/windows-wine.log" | sed 's/^/        /'
      fi
      ;;
    fuzz)
      echo "== fuzz"
      [ -x host/tools/run_fuzz.sh ] && check fuzz guard-target host/tools/run_fuzz.sh 20
      ;;
    ui) vitest_suite ui ui ;;
    sim) [ -f sim/package.json ] && vitest_suite sim sim ;;
    e2e)
      # Each worker starts a display of its own: nothing the specs start may reach the caller's.
      (unset DISPLAY NORB_E2E_DISPLAY; vitest_suite e2e e2e)
      ;;
    *) echo "unknown suite: $suite"; record "$suite" 0 1 ;;
  esac
}

# timed <suite>: runs it and says how long it took.
timed() {
  local started=$SECONDS
  run_suite "$1"
  echo "   ($1: $((SECONDS - started)) s)"
}

# lane <name> <suite...>: the suites in order, their output kept until each ends,
# so that two lanes never interleave lines.
lane() {
  local name=$1
  shift
  for suite in "$@"; do
    timed "$suite" > "$results/lane-$name-$suite.out" 2>&1
    cat "$results/lane-$name-$suite.out"
  done
}

if [ "$lanes" -gt 1 ]; then
  lane compiling "${compiling[@]}" &
  compiling_lane=$!
  lane units "${units[@]}"
  wait "$compiling_lane"
  timed e2e
else
  for suite in "${suites[@]}"; do timed "$suite"; done
fi

passed=0
failed=0
for file in "$results"/*.counts; do
  [ -e "$file" ] || continue
  read -r p f < "$file"
  passed=$((passed + p))
  failed=$((failed + f))
done
# Name what failed where the last lines of a run are all one gets to see.
if [ "$failed" -gt 0 ]; then
  node -e '
    const fs = require("fs");
    const lines = [];
    for (const file of process.argv.slice(1)) {
      let report;
      try { report = JSON.parse(fs.readFileSync(file, "utf8")); } catch { continue; }
      for (const specFile of report.testResults || []) {
        const where = specFile.name.replace(/^.*\/(ui|sim|e2e)\//, "$1/");
        const failedTests = (specFile.assertionResults || []).filter((t) => t.status === "failed");
        if (failedTests.length === 0 && specFile.status === "failed")
          lines.push(`${where}: ${(specFile.message || "did not load").split("\n")[0]}`);
        for (const t of failedTests) {
          const why = (t.failureMessages[0] || "").split("\n")[0].slice(0, 160);
          lines.push(`${where} > ${t.fullName}: ${why}`);
        }
      }
    }
    for (const line of lines.slice(0, 12)) console.log(`  failed: ${line}`);
    if (lines.length > 12) console.log(`  failed: ... and ${lines.length - 12} more`);
  ' "$results"/*.json
  for file in "$results"/*.counts; do
    read -r p f < "$file"
    [ "$f" -gt 0 ] && echo "  failed: $(basename "$file" .counts) ($f)"
  done
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
