#!/bin/sh
# Measures the resampling libraries of Debian 12 against Pillow's resize in linear light:
# time, memory and distance from Pillow for 4032x3024 -> 800x480, RGB and gray.
#   sh bench/resamplers/run.sh [BUILD_DIR]   (needs libswscale-dev libzimg-dev libpixman-1-dev
#                                              libstb-dev libvips-dev, and bmpgen in BUILD_DIR)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
work=${TMPDIR:-/tmp}/tbd-resamplers
mkdir -p "$work"
c++ -O2 -march=x86-64-v2 -std=c++17 -o "$work/candidates" "$here/candidates.cpp" \
  $(pkg-config --cflags --libs libswscale libavutil zimg pixman-1 vips) -lm
for kind in photo chart; do
  "$build/bmpgen" $kind 4032 3024 "$work/$kind.bmp"
  /usr/bin/python3 -c "
import sys; from PIL import Image
im = Image.open('$work/$kind.bmp').convert('RGB'); im.tobytes() and open('$work/$kind.rgb','wb').write(im.tobytes())
open('$work/$kind.gray','wb').write(im.convert('L').tobytes())"
done
for kind in photo chart; do
  for ch in 3 1; do
    in=$work/$kind.rgb; [ $ch = 1 ] && in=$work/$kind.gray
    for filter in lanczos box nearest; do
      echo "== $kind, $ch channel(s), $filter"
      ref=$work/ref-$kind-$ch-$filter.raw
      [ $filter = lanczos ] || [ $ch = 3 ] || continue
      /usr/bin/python3 "$here/pillow_reference.py" "$in" 4032 3024 $ch 800 480 $filter "$ref"
      for lib in swscale swscale-bands zimg zimg-bands pixman stb vips; do
        [ $ch = 1 ] && [ $lib = pixman ] && continue
        out=$work/$lib-$kind-$ch-$filter.raw
        if "$work/candidates" "$in" 4032 3024 $ch 800 480 $lib $filter "$out"; then
          printf '   vs pillow: '; /usr/bin/python3 "$here/compare.py" "$out" "$ref" 800 480 $ch
        fi
      done
    done
  done
done
# cover: ImageOps.fit's box for 4032 x 3024 -> 800 x 480, rows 302.4 to 2721.6
for kind in photo chart; do
  echo "== $kind, cover (rows 302.4 + 2419.2)"
  ref=$work/ref-$kind-cover.raw
  /usr/bin/python3 "$here/pillow_reference.py" "$work/$kind.rgb" 4032 3024 3 800 480 lanczos "$ref" 302.4,2419.2
  for lib in swscale zimg; do
    out=$work/$lib-$kind-cover.raw
    "$work/candidates" "$work/$kind.rgb" 4032 3024 3 800 480 $lib lanczos "$out" 302.4,2419.2
    printf '   vs pillow: '; /usr/bin/python3 "$here/compare.py" "$out" "$ref" 800 480 3
  done
done
