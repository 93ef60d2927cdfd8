#!/bin/sh
# TARVOSKBMPDITHERING.dll exports exactly BMPDitherDLL at ordinal 1 and imports only DLLs
# that come with Windows (the C and C++ runtimes are linked in); its header has no timestamp.
set -eu
dll="$1"
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -v 'Table' | sed '/^$/d')
echo "$exports"
[ "$(printf '%s\n' "$exports" | wc -l)" -eq 1 ] || { echo "more than one export"; exit 1; }
printf '%s\n' "$exports" | grep -q '\[   0\] BMPDitherDLL' || { echo "BMPDitherDLL is not the only export"; exit 1; }
printf '%s\n' "$dump" | grep -q 'Ordinal Base 1' || { echo "ordinal base is not 1"; exit 1; }
imports=$(printf '%s\n' "$dump" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imports:" $imports
for i in $imports; do
  case "$i" in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|api-ms-win-*) ;;
    *) echo "unexpected import $i"; exit 1 ;;
  esac
done
# Reproducible: no link time in the PE header.
printf '%s\n' "$dump" | grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970' || { echo "PE header carries a timestamp"; exit 1; }
echo "export table, imports and header as expected"
