#!/bin/sh
# Installs the Python package with pip, without build isolation, into a fresh virtual
# environment that sees Debian's packages (cffi, numpy, Pillow, pytest, dask), and runs its
# tests against the engine just built; the installed package is what is tested.
# Usage: python_package_test.sh SOURCE_DIR WORK_DIR ENGINE_LIBRARY MODULE_LIBRARY SAMPLE
set -eu
src=$1 work=$2 engine=$3 module=$4 sample=$5
rm -rf "$work"
mkdir -p "$work"
cp -R "$src/python" "$work/source"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-build-isolation --no-index --no-deps "$work/source"
rm -rf "$work/source/bmpdither"  # only the installed copy can be imported
cd "$work"
BMPDITHER_LIBRARY=$engine TBD_MODULE_LIBRARY=$module TBD_SAMPLE=$sample \
  "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$work/source/tests"
