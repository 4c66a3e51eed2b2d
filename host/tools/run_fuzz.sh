#!/usr/bin/env bash
# Builds the guardTarget fuzz target with libFuzzer and runs it for a while
# (default 20 s). Exits non-zero when the fuzzer finds a disagreement or a crash.
set -euo pipefail
seconds=${1:-20}
here=$(cd "$(dirname "$0")/.." && pwd)
out=${NORB_FUZZ_DIR:-$here/../build/fuzz}
mkdir -p "$out/corpus" "$out/artifacts"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$here/src" \
  "$here/fuzz/guard_target_fuzz.cpp" "$here/src/commands/guard.cpp" "$here/src/text/utf8_lossy.cpp" \
  -o "$out/guard_target_fuzz"
# Seeds: the interesting shapes, so short runs start from the edges.
printf 'https://example.org/?a=1%%26b=2' > "$out/corpus/seed-url"
printf 'C:\\Downloads\\setup.EXE?x=1' > "$out/corpus/seed-exe"
printf '/home/u/app.js#top' > "$out/corpus/seed-fragment"
printf 'tab\there' > "$out/corpus/seed-control"
printf 'setup.LN\xe2\x84\xaa' > "$out/corpus/seed-kelvin"
"$out/guard_target_fuzz" -max_total_time="$seconds" -dict="$here/fuzz/guard_target.dict" \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1 "$out/corpus"
