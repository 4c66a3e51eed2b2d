#!/usr/bin/env bash
# Builds the host core and its tests for Windows with mingw-w64 and runs them
# under Wine, in a Wine prefix of their own. Writes a JUnit-style report when
# given a path.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/../build/host-windows}")
report=${2:+$(realpath -m "$2")}
cmake -S "$here" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$out" --target norb_tests -j"${JOBS:-2}" > "$out.build.log" 2>&1 || {
  tail -n 40 "$out.build.log"
  exit 1
}
export WINEPREFIX="$out/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A display is not needed; without one Wine must not try to open windows.
unset DISPLAY
cd "$out"
rm -f norb_tests.xml
status=0
timeout 600 wine norb_tests.exe --gtest_output=xml:norb_tests.xml || status=$?
[ -n "$report" ] && [ -f norb_tests.xml ] && cp norb_tests.xml "$report"
exit $status
