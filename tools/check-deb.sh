#!/bin/sh
# Builds the Debian package from ./build with CPack, installs it with dpkg, runs the installed
# tool on the sample and removes the package again. Needs root (dpkg -i).
set -eu
cd "$(dirname "$0")/.."
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/tarvoskbmpdithering_*.deb | head -n 1)
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\):/  &/p'
dpkg -i "$deb"
trap 'dpkg -r tarvoskbmpdithering >/dev/null' EXIT
test "$(command -v bmpdither)" = /usr/bin/bmpdither
bmpdither --version
out=$(mktemp -d)
bmpdither samples/chart.bmp "$out/chart.bmp"
./build/bmpdither samples/chart.bmp "$out/ref.bmp"
cmp "$out/chart.bmp" "$out/ref.bmp"
test -f /usr/share/man/man1/bmpdither.1
# the engine is found by the dynamic loader's cache, as the Python package looks it up
PYTHONPATH=python /usr/bin/python3 python/examples/dither.py samples/chart.bmp "$out/py.bmp" >/dev/null
cmp "$out/py.bmp" "$out/ref.bmp"
rm -rf "$out"
echo "Debian package $deb installs and runs"
