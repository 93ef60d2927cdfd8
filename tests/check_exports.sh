#!/bin/sh
# The shared library exports BMPDitherDLL and nothing else, and carries SONAME major 1.
set -eu
lib="$1"
exports=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
if [ "$exports" != "BMPDitherDLL" ]; then
  echo "unexpected exports:"; echo "$exports"; exit 1
fi
nm -D --defined-only "$lib" | grep -q ' T BMPDitherDLL$' || { echo "BMPDitherDLL is not a plain C function"; exit 1; }
soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libtarvoskbmpdithering.so.1" ] || { echo "SONAME is '$soname'"; exit 1; }
echo "exports and SONAME as expected"
