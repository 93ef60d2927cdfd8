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
# the code, so nothing of the machine's is linked); zimg (the other filters) is built for
# WebAssembly from Debian's source (tools/wasm-zimg.sh; TBD_WASM_ZIMG=off leaves it out, for a
# machine without the archive). pkg-config sees nothing else.
rm -f "$build/pkgconfig/zimg.pc"
if [ "${TBD_WASM_ZIMG:-on}" != off ]; then
  sh tools/wasm-zimg.sh "$build" ||
    { echo "build-wasm.sh: zimg is needed for resizing but box (TBD_WASM_ZIMG=off builds without it)" >&2; exit 1; }
fi
stb=$(pkg-config --variable=includedir stb 2>/dev/null || true)
rm -f "$build/pkgconfig/stb.pc"
[ -z "$stb" ] || printf 'includedir=%s\nName: stb\nDescription: stb headers\nVersion: %s\nCflags: -I${includedir}\n' \
  "$stb" "$(pkg-config --modversion stb)" >"$build/pkgconfig/stb.pc"
export PKG_CONFIG_LIBDIR="$PWD/$build/pkgconfig"
# (the libraries found are looked for afresh: zimg may have come or gone)
emcmake cmake -S . -B "$build" -Wno-dev -DCMAKE_BUILD_TYPE=Release -DTBD_WERROR=ON -U "ZIMG_*" -U __pkg_config_checked_ZIMG \
  -DTBD_BUILD_TESTS=OFF -DTBD_BUILD_BENCH=OFF -DTBD_ENGINE_SHARED=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target bmpdither_wasm -j "$(nproc 2>/dev/null || echo 2)"
mkdir -p js/dist
cp "$build/src/wasm/bmpdither.wasm" js/dist/bmpdither.wasm
cp LICENSE js/LICENSE
# zimg's licence (WTFPL version 2) asks nothing of copies; the package says what it holds
[ ! -f "$build/pkgconfig/zimg.pc" ] ||
  printf '\nThe engine (dist/bmpdither.wasm) holds zimg %s, built from Debian'"'"'s source package zimg,\nunder the WTFPL, version 2 (the COPYING file of that package).\n' \
    "$(pkg-config --modversion zimg)" >>js/LICENSE
node - <<'JS'
const fs = require('fs');
// A classic worker's script (file:// pages cannot start module workers): the engine's exports
// are plain declarations there.
const source = fs.readFileSync('js/lib/engine.mjs', 'utf8');
const engine = source.replace(/^export /gm, '');
const worker = engine + '\n' + fs.readFileSync('web/worker.mjs', 'utf8');
const wasm = fs.readFileSync('js/dist/bmpdither.wasm').toString('base64');
// The page's own copy of the engine draws the first tiles before any worker has started.
const names = [...source.matchAll(/^export (?:async )?(?:function|class|const) (\w+)/gm)].map((m) => m[1]);
fs.writeFileSync('web/bmpdither-engine.js',
    '// Made by tools/build-wasm.sh from js/lib/engine.mjs, web/worker.mjs and the engine.\n' +
    `self.BMPDITHER_WORKER = ${JSON.stringify(worker)};\n` +
    `self.bmpditherEngine = (() => {\n${engine}\nreturn { ${names.join(', ')} };\n})();\n` +
    `self.BMPDITHER_WASM = "${wasm}";\n`);
JS
echo "build-wasm.sh: js/dist/bmpdither.wasm ($(wc -c <js/dist/bmpdither.wasm) bytes), web/bmpdither-engine.js"
