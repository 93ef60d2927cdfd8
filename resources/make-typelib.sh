#!/bin/sh
# Regenerates the committed TarvoskBMPDithering.tlb from the .idl (widl from mingw-w64-tools).
# The type library is committed because widl stamps the time into it.
set -eu
cd "$(dirname "$0")"
x86_64-w64-mingw32-widl -t -o TarvoskBMPDithering.tlb TarvoskBMPDithering.idl
