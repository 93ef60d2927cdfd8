#!/bin/sh
# Installs what building and testing need on Debian 12. Groups: base (default), fuzz, cross,
# bench, package, web, docs (the photo of docs/devices.png), or all. Runs apt-get through sudo unless already root. The cross group
# needs the i386 architecture for 32-bit Wine; it is added when missing.
set -eu
base="cmake g++ make pkgconf dpkg-dev git libgtest-dev libgmock-dev googletest libbenchmark-dev libspng-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libzimg-dev libstb-dev libmicrohttpd-dev libtiff-tools python3-pil python3-numpy python3-pytest python3-setuptools python3-pip python3-venv python3-wheel python3-wheel-whl python3-dask python3-distributed mypy imagemagick libvips-tools netpbm strace binutils file"
fuzz="clang-14 libclang-rt-14-dev"
cross="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools wine64 wine wine32:i386 g++-arm-linux-gnueabihf g++-s390x-linux-gnu qemu-user zip unzip"
bench="graphicsmagick hyperfine gnuplot-nox time valgrind ffmpeg python3-skimage python3-scipy"
package="lintian"
# The engine in WebAssembly and the page's browser test; Node and npm are the machine's own
# (Debian's nodejs and npm packages would replace them).
web="emscripten chromium"
docs="python3-skimage"
pkgs=""
[ $# -eq 0 ] && set -- base
for group in "$@"; do
  case "$group" in
    base) pkgs="$pkgs $base" ;;
    fuzz) pkgs="$pkgs $fuzz" ;;
    cross) pkgs="$pkgs $cross" ;;
    bench) pkgs="$pkgs $bench" ;;
    package) pkgs="$pkgs $package" ;;
    web) pkgs="$pkgs $web" ;;
    docs) pkgs="$pkgs $docs" ;;
    all) pkgs="$pkgs $base $fuzz $cross $bench $package $web $docs" ;;
    *) echo "setup-debian.sh: unknown group $group (base, fuzz, cross, bench, package, web, docs, all)" >&2; exit 2 ;;
  esac
done
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && { echo "all packages present"; exit 0; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
case "$missing" in
  *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
esac
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
