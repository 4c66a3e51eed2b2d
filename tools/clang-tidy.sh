#!/usr/bin/env bash
# clang-tidy over the host sources of this platform, with the build's flags.
set -euo pipefail
cd "$(dirname "$0")/.."
db=build/host
files=$(git ls-files 'host/src/*.cpp' | grep -v '/platform/windows/')
# Two at a time: the machine has two cores and WebKit's headers are heavy.
echo "$files" | xargs -P 2 -n 4 clang-tidy -p "$db" --quiet
