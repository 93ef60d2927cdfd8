#!/bin/sh
# Builds the Debian packages (tools/make-debs.sh), checks them with lintian (no error and no
# warning; information tags may stay), installs them with dpkg, runs the installed tool, a C
# program built against the installed headers with pkg-config (module and engine) and the
# Python example, compares their pictures with the build's own, and removes the packages.
# Needs root (dpkg -i) and ./build (the reference tool).
set -eu
cd "$(dirname "$0")/.."
sh tools/make-debs.sh >/dev/null
debs=$(cat build-deb/debs.txt)
lintian --pedantic --fail-on error,warning $debs
for deb in $debs; do
  dpkg-deb --field "$deb" Package Version Architecture Multi-Arch Depends | sed 's/^/  /'
done
packages="libtarvoskbmpdithering1 libbmpdither1 bmpdither libbmpdither-dev python3-bmpdither"
# shellcheck disable=SC2086
dpkg -i $debs >/dev/null
out=$(mktemp -d)
trap 'dpkg -r $packages >/dev/null; rm -rf "$out"' EXIT
test "$(command -v bmpdither)" = /usr/bin/bmpdither
bmpdither --version | head -n 1
./build/bmpdither --module samples/chart.bmp "$out/ref.bmp"
bmpdither --module samples/chart.bmp "$out/tool.bmp"
cmp "$out/tool.bmp" "$out/ref.bmp"
man -w bmpdither >/dev/null && man -w 3 bmpdither >/dev/null
test -f /usr/share/doc/libbmpdither1/copyright && test -f /usr/share/doc/bmpdither/changelog.Debian.gz

# C hosts of the module and the engine, from the installed headers and pkg-config files only
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror examples/host.c $(pkg-config --cflags --libs tarvoskbmpdithering) -o "$out/host"
"$out/host" samples/chart.bmp "$out/host.bmp"
cmp "$out/host.bmp" "$out/ref.bmp"
# shellcheck disable=SC2046
cc -std=c89 -Wall -Werror tests/consumer/consumer.c $(pkg-config --cflags --libs bmpdither) -o "$out/engine"
"$out/engine" samples/chart.bmp "$out/engine.bmp" >/dev/null
cmp "$out/engine.bmp" "$out/ref.bmp"
# the static engine, with the shared one installed beside it: what libbmpdither-dev depends on
# is all its link needs, and the program carries the engine
# shellcheck disable=SC2046
cc -std=c89 -Wall -Werror tests/consumer/consumer.c $(pkg-config --cflags --static --libs bmpdither-static) -o "$out/engine-static"
if ldd "$out/engine-static" | grep -q libbmpdither; then
  echo "pkg-config bmpdither-static links the shared engine"; exit 1
fi
"$out/engine-static" samples/chart.bmp "$out/engine-static.bmp" >/dev/null
cmp "$out/engine-static.bmp" "$out/ref.bmp"

# the Python package from the system's Python, finding the engine through the loader's cache
# and known to importlib.metadata (and pip) by its dist-info
(cd "$out" && /usr/bin/python3 -c '
import importlib.metadata, bmpdither
assert importlib.metadata.version("bmpdither") == bmpdither.__version__, importlib.metadata.version("bmpdither")
print("python package", bmpdither.__version__, bmpdither.__file__)')
# the example runs the package's defaults, which are the tool's
./build/bmpdither samples/chart.bmp "$out/ref-defaults.bmp"
/usr/bin/python3 python/examples/dither.py samples/chart.bmp "$out/py.bmp" >/dev/null
cmp "$out/py.bmp" "$out/ref-defaults.bmp"
# bmpdither serve: its unit installed and left off, and the installed tool answering on
# 127.0.0.1 with the build's bytes
test -f /lib/systemd/system/bmpdither-serve.service
test ! -e /etc/systemd/system/multi-user.target.wants/bmpdither-serve.service
./build/bmpdither --levels=4 samples/chart.bmp "$out/ref-serve.bmp"
/usr/bin/python3 - "$out/ref-serve.bmp" <<'PY'
import sys
sys.path.insert(0, "tests/python")
from bmpserve import Server
with Server("/usr/bin/bmpdither", "-q") as s:
    status, _, body = s.request("POST", "/render?levels=4", body=open("samples/chart.bmp", "rb").read())
    assert status == 200 and body == open(sys.argv[1], "rb").read(), status
    assert s.get("/health")[0] == 200
print("bmpdither serve from the package answers")
PY
echo "Debian packages install, pass lintian and run: $(echo $debs | wc -w) packages"
