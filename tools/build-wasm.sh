#!/bin/sh
# Builds the engine in WebAssembly with Debian's emscripten (sh tools/setup-debian.sh web):
#   js/dist/bmpdither.wasm     the npm package's engine (js/)
#   web/bmpdither-engine.js    the page's engine and worker, as a plain script (file:// pages
#                              can neither fetch files nor start workers from them)
# Only BMP and PNM are read: pictures of other formats are decoded by the platform.
set -eu
cd "$(dirname "$0")/.."
build=${TBD_WASM_BUILD_DIR:-build-wasm}
command -v emcmake >/dev/null || { echo "build-wasm.sh: emcmake not found: sh tools/setup-debian.sh web" >&2; exit 1; }
# Debian's emscripten runs on the machine's Node, which must find Debian's Node modules.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
mkdir -p "$build/pkgconfig"
# Of the machine's libraries only stb_image_resize is built in (the box filter: its header holds
# the code, so nothing of the machine's is linked); pkg-config sees nothing else.
stb=$(pkg-config --variable=includedir stb 2>/dev/null || true)
rm -f "$build/pkgconfig/stb.pc"
[ -z "$stb" ] || printf 'includedir=%s\nName: stb\nDescription: stb headers\nVersion: %s\nCflags: -I${includedir}\n' \
  "$stb" "$(pkg-config --modversion stb)" >"$build/pkgconfig/stb.pc"
export PKG_CONFIG_LIBDIR="$PWD/$build/pkgconfig"
emcmake cmake -S . -B "$build" -Wno-dev -DCMAKE_BUILD_TYPE=Release -DTBD_WERROR=ON \
  -DTBD_BUILD_TESTS=OFF -DTBD_BUILD_BENCH=OFF -DTBD_ENGINE_SHARED=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target bmpdither_wasm -j "$(nproc 2>/dev/null || echo 2)"
mkdir -p js/dist
cp "$build/src/wasm/bmpdither.wasm" js/dist/bmpdither.wasm
cp LICENSE js/LICENSE
node - <<'JS'
const fs = require('fs');
// A classic worker's script (file:// pages cannot start module workers): the engine's exports
// are plain declarations there.
const engine = fs.readFileSync('js/lib/engine.mjs', 'utf8').replace(/^export /gm, '');
const worker = engine + '\n' + fs.readFileSync('web/worker.mjs', 'utf8');
const wasm = fs.readFileSync('js/dist/bmpdither.wasm').toString('base64');
fs.writeFileSync('web/bmpdither-engine.js',
    '// Made by tools/build-wasm.sh from js/lib/engine.mjs, web/worker.mjs and the engine.\n' +
    `self.BMPDITHER_WORKER = ${JSON.stringify(worker)};\n` +
    `self.BMPDITHER_WASM = "${wasm}";\n`);
JS
echo "build-wasm.sh: js/dist/bmpdither.wasm ($(wc -c <js/dist/bmpdither.wasm) bytes), web/bmpdither-engine.js"
