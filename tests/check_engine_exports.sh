#!/bin/sh
# The shared engine exports exactly the functions that bmpdither.h declares (but the Windows-only
# bmpdither_file_w) and no data, its version script lists the same functions, and its SONAME is
# libbmpdither.so.1. Run in a scratch folder.
#   check_engine_exports.sh LIBRARY HEADER VERSION_SCRIPT
set -eu
lib=$1 header=$2 map=$3
sed -n 's/^BMPDITHER_API [^(]*[ *]\(bmpdither_[a-z0-9_]*\)(.*/\1/p' "$header" | grep -vx bmpdither_file_w | sort > declared.txt
sed -n 's/^ *\(bmpdither_[a-z0-9_]*\);$/\1/p' "$map" | sort > listed.txt
nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}' | sort > exported.txt
nm -D --defined-only "$lib" | awk '$2 != "T" {print $3}' > data.txt
test -s declared.txt || { echo "no declarations found in $header"; exit 1; }
diff -u declared.txt listed.txt || { echo "the version script does not list the header's functions"; exit 1; }
diff -u declared.txt exported.txt || { echo "the library does not export the header's functions alone"; exit 1; }
test ! -s data.txt || { echo "the library exports data:"; cat data.txt; exit 1; }
soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libbmpdither.so.1" ] || { echo "SONAME is '$soname'"; exit 1; }
echo "the engine exports the $(wc -l < declared.txt) functions of its header"
