#!/bin/sh
# Prints tests/golden_digests.inc from the outputs of the native build's bmpdither.
set -eu
cd "$(dirname "$0")/.."
suite=${TBD_BMPSUITE_DIR:-../shared/bmpsuite}
tmp=$(mktemp -d)
echo "// Generated on x86-64 Linux with tools/golden-digests.sh; one line per file."
for f in samples/chart.bmp g/pal1.bmp q/pal2.bmp g/pal4.bmp g/pal4rle.bmp g/pal8.bmp g/pal8rle.bmp g/pal8os2.bmp \
         g/pal8topdown.bmp g/pal8v5.bmp g/pal8w125.bmp g/rgb16.bmp g/rgb16-565.bmp q/rgb16-231.bmp g/rgb24.bmp \
         g/rgb32.bmp g/rgb32bf.bmp q/rgba32-1010102.bmp q/rgba32abf.bmp q/pal8os2v2-16.bmp; do
  case "$f" in samples/*) src=$f ;; *) src=$suite/$f ;; esac
  ./build/bmpdither --module "$src" "$tmp/out.bmp"
  digest=$(/usr/bin/python3 -c "
import sys
h = 1469598103934665603
for b in open(sys.argv[1], 'rb').read():
    h = ((h ^ b) * 1099511628211) % (1 << 64)
print(h)" "$tmp/out.bmp")
  echo "    {\"$f\", ${digest}ull},"
done
rm -rf "$tmp"
