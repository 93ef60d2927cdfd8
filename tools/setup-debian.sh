#!/bin/sh
# Installs what building and testing need on Debian 12. Groups: base (default), fuzz, cross,
# bench, or all. Runs apt-get through sudo unless already root.
set -eu
base="cmake g++ make pkgconf dpkg-dev libgtest-dev libgmock-dev googletest libbenchmark-dev python3-pil python3-numpy imagemagick binutils file"
fuzz="clang-14 libclang-rt-14-dev"
cross="g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine g++-arm-linux-gnueabihf g++-s390x-linux-gnu qemu-user"
bench="graphicsmagick netpbm hyperfine gnuplot-nox time valgrind"
pkgs=""
[ $# -eq 0 ] && set -- base
for group in "$@"; do
  case "$group" in
    base) pkgs="$pkgs $base" ;;
    fuzz) pkgs="$pkgs $fuzz" ;;
    cross) pkgs="$pkgs $cross" ;;
    bench) pkgs="$pkgs $bench" ;;
    all) pkgs="$pkgs $base $fuzz $cross $bench" ;;
    *) echo "setup-debian.sh: unknown group $group (base, fuzz, cross, bench, all)" >&2; exit 2 ;;
  esac
done
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && { echo "all packages present"; exit 0; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
