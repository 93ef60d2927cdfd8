#!/bin/sh
# Runs a Windows program under Wine for CTest: quiet, UTF-8 file names, and a private
# WINEPREFIX (TBD_WINEPREFIX, set by tools/run-cross-tests.sh, or one in the current folder).
export WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${TBD_WINEPREFIX:-$PWD/wineprefix}"
exec wine "$@"
