#!/bin/sh
# Remakes docs/sample-before-after.png from the sample and the tool's real output
# (ImageMagick does the PNG conversion and the side-by-side layout).
set -eu
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
./build/bmpdither --module samples/chart.bmp "$tmp/dithered.bmp"
/usr/bin/convert samples/chart.bmp "$tmp/dithered.bmp" +append -scale 200% docs/sample-before-after.png
rm -rf "$tmp"
