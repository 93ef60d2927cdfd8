#!/bin/sh
# The unit suites and the corpus replay built with AddressSanitizer and UndefinedBehaviorSanitizer
# in ./build-asan. (The tests that load the library into Python run in the plain build only.)
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTBD_SANITIZE=ON -DTBD_WERROR=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
