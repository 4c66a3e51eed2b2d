#!/usr/bin/env bash
# Compiles the Windows implementation with the mingw-w64 cross compiler so it
# cannot rot unseen on a Linux-only build machine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/../build/windows-check}
mkdir -p "$out/generated/app"
sed -e 's/@NORB_APP_IDENTIFIER@/com.norb.app/' -e 's#@NORB_PLATFORM_URL_TRIMMED@#https://example.invalid#' \
  "$here/src/app/build_config.hpp.in" > "$out/generated/app/build_config.hpp"
cxx=x86_64-w64-mingw32-g++-posix
status=0
count=0
for source in "$here"/src/platform/windows/*.cpp; do
  [ -e "$source" ] || continue
  count=$((count + 1))
  if ! "$cxx" -std=c++20 -D_WIN32_WINNT=0x0A00 -DNTDDI_VERSION=0x0A000006 -DUNICODE -D_UNICODE \
      -Wall -Wextra -I"$here/src" -I"$out/generated" -c "$source" -o "$out/$(basename "$source").o"; then
    status=1
  fi
done
echo "windows-check: compiled $count file(s), $([ $status -eq 0 ] && echo ok || echo FAILED)"
exit $status
