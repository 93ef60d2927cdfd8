#!/bin/sh
# Instructions per pixel of ConvertToGray + OrderedDither on 2048 x 2048, counted by callgrind
# (repeatable from run to run). Usage: bench/callgrind.sh [BUILD_DIR]
set -eu
build=${1:-build}
pixels=$((2048 * 2048))
for kind in bgr24 indexed8; do
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='tbd::CBMPImage::ConvertToGray()' --toggle-collect='tbd::CBMPImage::OrderedDither()' \
    "$build/bench/bench_kernels" "$kind" >/dev/null 2>&1
  ir=$(callgrind_annotate "$out" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,)
  rm -f "$out"
  echo "$kind: $ir instructions for gray + dither, $(awk -v a="$ir" -v b="$pixels" 'BEGIN { printf "%.3f", a / b }') per pixel"
done
