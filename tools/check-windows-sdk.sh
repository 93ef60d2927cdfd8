#!/bin/sh
# Packs the Windows SDK zips of a MinGW build folder with CPack and checks them as a user of
# the SDK would: the files in place, both DLLs stripped with a debug link (their debug
# information in the -debug zip), the MSVC import libraries naming the exports, and a C host
# linked against each import library only, run under Wine, writing the expected picture.
#   check-windows-sdk.sh BUILD_DIR        (after tools/run-cross-tests.sh built it)
set -eu
cd "$(dirname "$0")/.."
build=$1
case "$(file -b "$build/TARVOSKBMPDITHERING.dll")" in
  PE32+*) triplet=x86_64-w64-mingw32 arch=win64 imp=__imp_BMPDitherDLL ;;
  *) triplet=i686-w64-mingw32 arch=win32 imp=__imp__BMPDitherDLL ;;  # cdecl names carry an underscore
esac
(cd "$build" && cpack -G ZIP >/dev/null)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
top="$work/tarvoskbmpdithering-$version-$arch"
unzip -q "$build/tarvoskbmpdithering-$version-$arch-sdk.zip" -d "$work"
unzip -q "$build/tarvoskbmpdithering-$version-$arch-debug.zip" -d "$work"
for f in LICENSE README-Windows.txt bin/TARVOSKBMPDITHERING.dll bin/bmpdither.dll \
         bin/TARVOSKBMPDITHERING.dll.debug bin/bmpdither.dll.debug lib/TARVOSKBMPDITHERING.lib lib/bmpdither.lib \
         lib/libTARVOSKBMPDITHERING.dll.a lib/libbmpdither.dll.a lib/libbmpdither_static.a \
         include/TarvoskBMPDithering.h include/bmpdither.h; do
  test -f "$top/$f" || { echo "missing from the SDK: $f"; exit 1; }
done
for dll in TARVOSKBMPDITHERING bmpdither; do
  sections=$($triplet-objdump -h "$top/bin/$dll.dll")
  if echo "$sections" | grep -q '\.debug_\|\.stab'; then echo "$dll.dll is not stripped"; exit 1; fi
  echo "$sections" | grep -q gnu_debuglink || { echo "$dll.dll has no debug link"; exit 1; }
  $triplet-objdump -p "$top/bin/$dll.dll" | grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970' \
    || { echo "$dll.dll carries a timestamp"; exit 1; }
  echo "$dll.dll: $(wc -c < "$top/bin/$dll.dll") bytes stripped, $(wc -c < "$top/bin/$dll.dll.debug") bytes of debug information"
done
$triplet-nm "$top/lib/TARVOSKBMPDITHERING.lib" | grep -q " $imp\$" || { echo "no $imp in the MSVC import library"; exit 1; }

# hosts linked against the MSVC-style import libraries only (no .dll.a beside them)
cat > "$work/host.c" <<'C'
#include <TarvoskBMPDithering.h>
#include <bmpdither.h>
#include <stdio.h>
int main(void) {
    bmpdither_error e;
    int32_t rc = BMPDitherDLL(BMPDITHER_PATH("in.bmp"), BMPDITHER_PATH("module.bmp"));
    int rc2 = bmpdither_file("in.bmp", "engine.bmp", NULL, &e);
    int rc3 = bmpdither_file_w(L"in.bmp", L"engine-\u00e4\u4e2d.bmp", NULL, &e);  /* UTF-16 names */
    printf("module %d, engine %d, engine with UTF-16 names %d %s\n", (int)rc, rc2, rc3, e.reason);
    return rc == BMPDITHER_OK && rc2 == BMPDITHER_OK && rc3 == BMPDITHER_OK ? 0 : 1;
}
C
$triplet-gcc-posix -std=c11 -Wall -Werror -I"$top/include" "$work/host.c" "$top/lib/TARVOSKBMPDITHERING.lib" \
  "$top/lib/bmpdither.lib" -o "$work/host.exe"
cp "$top/bin/TARVOSKBMPDITHERING.dll" "$top/bin/bmpdither.dll" "$work/"
cp samples/chart.bmp "$work/in.bmp"
(cd "$work" && LANG=C.UTF-8 WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$PWD/$build/wineprefix}" wine host.exe)
cmp "$work/module.bmp" "$work/engine.bmp"
cmp "$work/module.bmp" "$work/engine-ä中.bmp"
if [ -x build/bmpdither ]; then
  build/bmpdither --module samples/chart.bmp "$work/linux.bmp"
  cmp "$work/module.bmp" "$work/linux.bmp"
fi
echo "Windows SDK ($arch) complete, stripped, and links from its import libraries"
