// The page's worker: runs the engine (js/lib/engine.mjs, which tools/build-wasm.sh puts in
// front of this file) so that the page never waits. Messages in and out:
//   {type: 'init', wasm}                          -> {type: 'ready', version, methods, options,
//                                                    presets, devices, filters}
//   {type: 'dither', id, picture, options, methods, measured}
//                                                 -> one {type: 'tile', id, method, rgba, width,
//                                                    height} a method (rgba in a measured
//                                                    palette's colours when `measured`, then
//                                                    also `written`: the colours written; or {type: 'tile', id,
//                                                    method, code, reason} where the engine
//                                                    refuses it), then {type: 'done', id}
//   {type: 'file', id, picture, options}          -> {type: 'file', id, bytes}
//   {type: 'selftest', id}                        -> {type: 'selftest', id, lines}
// A picture is raw pixels ({pixels, width, height, layout}) or a BMP or PNM file ({file}) that
// the engine reads itself. A failure answers {type: 'error', id, code, reason}.

function dither(picture, options) {
    if (picture.file) {
        // the engine's own reader; an 8-bit BMP holds the result's size, palette and indices
        const r = readBmp8(ditherBmp(picture.file, { ...options, format: 'bmp', depth: 8 }), Number(options.levels));
        return { pixels: r.indices, palette: r.palette, width: r.width, height: r.height };
    }
    return ditherPixels(picture.pixels, { ...options, width: picture.width, height: picture.height, layout: picture.layout });
}

function toFile(picture, options) {
    if (picture.file) return ditherBmp(picture.file, options);
    return ditherPixelsToFile(picture.pixels, { ...options, width: picture.width, height: picture.height, layout: picture.layout });
}

// The self-test: a 256 x 256 picture made here (red x, green y, blue (x + y) / 2), every
// method with gray rec601 and every other option at its default; one line a method, NAME and
// the SHA-256 of the output pixels (one byte a pixel, rows from the top).
async function selftest() {
    const size = 256;
    const rgba = new Uint8Array(size * size * 4);
    for (let y = 0; y < size; y++)
        for (let x = 0; x < size; x++) rgba.set([x, y, (x + y) >> 1, 255], (y * size + x) * 4);
    const lines = [];
    for (const { name } of methods()) {
        const { pixels } = ditherPixels(rgba, { width: size, height: size, layout: 'rgba', method: name, gray: 'rec601' });
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', pixels));
        lines.push(`${name} ${Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('')}`);
    }
    return lines;
}

self.onmessage = async ({ data: m }) => {
    try {
        if (m.type === 'init') {
            await init(m.wasm);
            self.postMessage({ type: 'ready', id: m.id, version: version(), methods: methods(), options: options(),
                presets: presets(), devices: devices(), filters: filters() });
        } else if (m.type === 'dither') {
            for (const method of m.methods) {
                let result;
                try {
                    result = dither(m.picture, { ...m.options, method });
                } catch (e) {
                    if (!(e instanceof BmpditherError) || e.code === 5) throw e; // the picture's fault, not the method's
                    self.postMessage({ type: 'tile', id: m.id, method, code: e.code, reason: e.reason });
                    continue;
                }
                const measured = m.measured === true && result.measured !== undefined;
                const rgba = toRGBA(result, { measured });
                const written = measured ? toRGBA(result) : undefined;
                self.postMessage({ type: 'tile', id: m.id, method, rgba, written, width: result.width, height: result.height },
                    written ? [rgba.buffer, written.buffer] : [rgba.buffer]);
            }
            self.postMessage({ type: 'done', id: m.id });
        } else if (m.type === 'file') {
            const bytes = toFile(m.picture, m.options);
            self.postMessage({ type: 'file', id: m.id, bytes }, [bytes.buffer]);
        } else if (m.type === 'selftest') {
            self.postMessage({ type: 'selftest', id: m.id, lines: await selftest() });
        }
    } catch (e) {
        self.postMessage({ type: 'error', id: m.id, code: e.code ?? 0, reason: e.reason ?? String(e.message ?? e) });
    }
};
