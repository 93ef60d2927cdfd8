#!/bin/sh
# The engine in WebAssembly, the npm package and the preview page: builds the engine
# (tools/build-wasm.sh), runs the package's tests under Node and the page's test in headless
# Chromium, both against the native tool that sh tools/run-tests.sh builds in ./build.
set -eu
cd "$(dirname "$0")/.."
[ -x build/bmpdither ] || { echo "run-web-tests.sh: build/bmpdither is missing: sh tools/run-tests.sh first" >&2; exit 1; }
sh tools/build-wasm.sh
# the package's dev dependency (esbuild, its version pinned in package.json, for the bundler test)
(cd js && npm install --no-audit --no-fund --no-package-lock --loglevel=error && npm test --silent)
# each option's spellings taken or refused alike by the tool, the C API, Python and JavaScript
/usr/bin/python3 tests/option_parity_test.py build/bmpdither build/libbmpdither.so.1 python build/option-parity-web --js js
node web/test/browser-test.mjs
