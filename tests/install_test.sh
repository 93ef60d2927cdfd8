#!/bin/sh
# Installs the build into a fresh prefix and builds the example host against it both ways
# (CMake package and pkg-config); runs it, the installed tool and the Python example, and
# checks they all write the same picture.
#   install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR SAMPLE.bmp
set -eu
build=$1 src=$2 work=$3 sample=$4
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/share/man/man1/bmpdither.1.gz" && test -f "$prefix/share/man/man3/bmpdither.3.gz"
test -L "$prefix/lib/libtarvoskbmpdithering.so" && test -L "$prefix/lib/libtarvoskbmpdithering.so.1"

cmake -S "$src/examples" -B "$work/cmake-host" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-host" >/dev/null
"$work/cmake-host/host" "$sample" "$work/by-cmake.bmp"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir tarvoskbmpdithering)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror "$src/examples/host.c" $(pkg-config --cflags --libs tarvoskbmpdithering) \
  -Wl,-rpath,"$libdir" -o "$work/pc-host"
"$work/pc-host" "$sample" "$work/by-pkg-config.bmp"

"$prefix/bin/bmpdither" --module "$sample" "$work/by-tool.bmp"
# the tool's and the package's own defaults (Floyd-Steinberg, linear gray) are the same
"$prefix/bin/bmpdither" "$sample" "$work/by-tool-defaults.bmp"
LD_LIBRARY_PATH="$prefix/lib" PYTHONPATH="$src/python" /usr/bin/python3 "$src/python/examples/dither.py" \
  "$sample" "$work/by-python.bmp" >/dev/null
test -f "$prefix/lib/libbmpdither.a" && test -L "$prefix/lib/libbmpdither.so"
# the engine from pkg-config, shared and static, with the consumer projects' program
# shellcheck disable=SC2046
cc -std=c89 -Wall -Werror "$src/tests/consumer/consumer.c" $(pkg-config --cflags --libs bmpdither) -Wl,-rpath,"$libdir" -o "$work/engine-shared"
# the static engine beside the shared one: the program carries it, and needs no libbmpdither.so
for static in "--static --libs bmpdither-static" "--libs bmpdither-static"; do
  # shellcheck disable=SC2046,SC2086
  cc -std=c89 -Wall -Werror "$src/tests/consumer/consumer.c" $(pkg-config --cflags $static) -o "$work/engine-static"
  if ldd "$work/engine-static" | grep -q libbmpdither; then
    echo "pkg-config $static links the shared engine:"; ldd "$work/engine-static"; exit 1
  fi
done
"$work/engine-shared" "$sample" "$work/by-engine.bmp" >/dev/null
ldd "$work/engine-shared" | grep -q "libbmpdither.so.1 => $libdir/" || { echo "the shared program does not load the installed engine"; exit 1; }
"$work/engine-static" "$sample" "$work/by-static-engine.bmp" >/dev/null
cmp "$work/by-cmake.bmp" "$work/by-engine.bmp"
cmp "$work/by-cmake.bmp" "$work/by-static-engine.bmp"

cmp "$work/by-cmake.bmp" "$work/by-pkg-config.bmp"
cmp "$work/by-cmake.bmp" "$work/by-tool.bmp"
cmp "$work/by-tool-defaults.bmp" "$work/by-python.bmp"
echo "installed tree works from CMake, pkg-config, the tool and Python"
