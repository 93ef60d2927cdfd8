#!/bin/sh
# Cross-builds the library and its tests for Windows x86-64 and x86 (MinGW-w64, run under 64-
# and 32-bit Wine), 32-bit ARM (armhf) and big-endian s390x (both under qemu-user), and runs
# every test there; for Windows also the SDK zips (tools/check-windows-sdk.sh).
#   sh tools/run-cross-tests.sh [windows] [windows32] [armhf] [s390x]     (default: all four)
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
[ $# -eq 0 ] && set -- windows windows32 armhf s390x
export LANG=C.UTF-8 WINEDEBUG=-all
for target in "$@"; do
  case "$target" in
    windows) toolchain=mingw-w64-x86_64 ;;
    windows32) toolchain=mingw-w64-i686 ;;
    armhf) toolchain=armhf ;;
    s390x) toolchain=s390x ;;
    *) echo "run-cross-tests.sh: unknown target $target" >&2; exit 2 ;;
  esac
  dir="build-$target"
  echo "== $target"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTBD_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  case "$target" in windows*)
    export TBD_WINEPREFIX="$PWD/$dir/wineprefix" WINEPREFIX="$PWD/$dir/wineprefix"
    wineboot --init >/dev/null 2>&1 || true ;;
  esac
  status=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=$?
  case "$target" in windows*) [ "$status" -ne 0 ] || sh tools/check-windows-sdk.sh "$dir" || status=$? ;; esac
  case "$target" in windows*) wineserver -k 2>/dev/null || true ;; esac
  [ "$status" -eq 0 ] || exit "$status"
done
