#!/bin/sh
# zimg in WebAssembly for tools/build-wasm.sh, from Debian's source package: the Lanczos,
# Mitchell and nearest filters. Emscripten's own ports download from elsewhere; Debian's
# archive is reachable. The source is fetched with apt's source entries made from the machine's
# own binary entries, in a folder of this build (the machine's apt set-up is left as it is).
#   sh tools/wasm-zimg.sh BUILD_DIR
# Leaves BUILD_DIR/zimg/{lib/libzimg.a,include/zimg.h,COPYING} and BUILD_DIR/pkgconfig/zimg.pc;
# exits 1 with the reason when the source cannot be had.
set -eu
cd "$(dirname "$0")/.."
build=$1
apt="$PWD/$build/apt"
src="$PWD/$build/zimg-src"
prefix="$PWD/$build/zimg"

if [ ! -f "$src/src/zimg/api/zimg.h" ]; then
  rm -rf "$apt" "$src"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/get"
  : >"$apt/sources.list"
  # the machine's entries for binary packages, as entries for source packages
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  set -- -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1 \
    -o APT::Sandbox::User="$(id -un)" -q
  # an entry without sources (another vendor's) fails alone; apt-get source says what is missing
  apt-get "$@" update >"$apt/update.log" 2>&1 || true
  if ! (cd "$apt/get" && apt-get "$@" source --download-only zimg >"$apt/source.log" 2>&1); then
    echo "wasm-zimg.sh: cannot fetch zimg's source package:" >&2
    tail -n 3 "$apt/source.log" >&2
    exit 1
  fi
  dpkg-source -q -x "$apt/get"/zimg_*.dsc "$src" >/dev/null 2>&1 ||
    { echo "wasm-zimg.sh: cannot unpack $(ls "$apt/get"/zimg_*.dsc)" >&2; exit 1; }
fi

emcmake cmake -S src/wasm/zimg -B "$build/zimg-build" -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DZIMG_SOURCE_DIR="$src" -DCMAKE_INSTALL_PREFIX="$prefix" >"$build/zimg-configure.log" 2>&1 ||
  { cat "$build/zimg-configure.log" >&2; exit 1; }
cmake --build "$build/zimg-build" -j "${TBD_JOBS:-4}" >"$build/zimg-build.log" 2>&1 ||
  { tail -n 30 "$build/zimg-build.log" >&2; exit 1; }
cmake --install "$build/zimg-build" >/dev/null
cp "$src/COPYING" "$prefix/COPYING"
version=$(sed -n 's/^AC_INIT(\[[^]]*\], *\[\([^]]*\)\].*/\1/p' "$src/configure.ac")
# the library by its path: CMake's search under emscripten looks only in emscripten's own tree
mkdir -p "$build/pkgconfig"
printf 'prefix=%s\nName: zimg\nDescription: zimg built for WebAssembly\nVersion: %s\nLibs: ${prefix}/lib/libzimg.a\nCflags: -I${prefix}/include\n' \
  "$prefix" "${version:-0}" >"$build/pkgconfig/zimg.pc"
