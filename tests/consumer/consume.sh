#!/bin/sh
# Builds and runs the consumer project one way (package, subdirectory, subdirectory-static: with
# BUILD_SHARED_LIBS off, fetchcontent) and checks
# that the project, as a part of it, leaves the parent's build alone: no build type forced, no
# tests, helpers or packaging added.
#   consume.sh HOW SOURCE_DIR WORK_DIR SAMPLE.bmp [INSTALLED_PREFIX]
set -eu
how=$1 src=$2 work=$3 sample=$4 prefix=${5:-}
rm -rf "$work"
mkdir -p "$work"
case "$how" in
  package) set -- -DCMAKE_PREFIX_PATH="$prefix" ;;
  subdirectory) set -- -DTBD_SOURCE_DIR="$src" ;;
  subdirectory-static) set -- -DTBD_HOW=subdirectory -DTBD_SOURCE_DIR="$src" -DBUILD_SHARED_LIBS=OFF ;;
  fetchcontent)
    # the committed tree, as a user fetching a release would get it
    set -- -DTBD_GIT_URL="file://$src" -DTBD_GIT_TAG="$(git -C "$src" rev-parse HEAD)" ;;
esac
cmake -S "$src/tests/consumer" -B "$work/build" -DTBD_HOW="${how%-static}" "$@" >"$work/configure.log"
cmake --build "$work/build" -j 2 >"$work/build.log"
"$work/build/consumer" "$sample" "$work/shared.bmp"
"$work/build/consumer_static" "$sample" "$work/static.bmp"
cmp "$work/shared.bmp" "$work/static.bmp"
if [ "$how" = subdirectory-static ]; then
  # the parent asked for static libraries: the engine is one, and the program needs no .so of it
  if find "$work/build" -name 'libbmpdither.so*' | grep -q .; then echo "a shared engine was built" >&2; exit 1; fi
  if ldd "$work/build/consumer" | grep -q libbmpdither; then echo "the program loads a shared engine" >&2; exit 1; fi
fi
if [ "$how" != package ]; then
  cache="$work/build/CMakeCache.txt"
  if grep -q '^CMAKE_BUILD_TYPE:STRING=.' "$cache"; then echo "a build type was forced on the parent" >&2; exit 1; fi
  if grep -q '^TBD_BUILD_TESTS:BOOL=ON' "$cache"; then echo "tests are on in a parent's build" >&2; exit 1; fi
  targets=$(cmake --build "$work/build" --target help)
  for unwanted in unit_tests bmpgen fuzz_replay bench_dither package; do
    if echo "$targets" | grep -qw "$unwanted"; then echo "target $unwanted added to the parent" >&2; exit 1; fi
  done
  if [ -f "$work/build/CPackConfig.cmake" ]; then echo "CPack configured in the parent" >&2; exit 1; fi
fi
echo "consumed as $how"
