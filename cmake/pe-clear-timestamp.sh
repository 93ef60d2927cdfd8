#!/bin/sh
# Clears the link time in a PE file's COFF header (objcopy writes the current time there), so
# that the same sources give the same bytes.
set -eu
file=$1
# e_lfanew: the offset of the "PE\0\0" signature, at byte 60; the time follows 8 bytes later
pe=$(od -An -t u4 -j 60 -N 4 "$file" | tr -d ' ')
printf '\000\000\000\000' | dd of="$file" bs=1 seek=$((pe + 8)) conv=notrunc 2>/dev/null
