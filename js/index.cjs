// The package's CommonJS entry: the same calls as the ES module, which init() loads.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

let engine = null;

exports.init = async (source) => {
    const m = await import('./lib/engine.mjs');
    await m.init(source ?? fs.promises.readFile(path.join(__dirname, 'dist', 'bmpdither.wasm')));
    engine = m;
};

for (const name of ['ditherPixels', 'ditherBmp', 'ditherPixelsToFile', 'toRGBA', 'version', 'methods', 'presets', 'devices', 'filters', 'options']) {
    exports[name] = (...args) => {
        if (engine === null) throw new exports.BmpditherError(100, 'the engine is not loaded: call and await init() first');
        return engine[name](...args);
    };
}

// The calls throw the ES module's BmpditherError, which exists only once init() has loaded it;
// this class, there from the start, answers for those errors by their name and code.
exports.BmpditherError = class BmpditherError extends Error {
    constructor(code, reason) {
        super(reason);
        Object.assign(this, { name: 'BmpditherError', code, reason });
    }

    static [Symbol.hasInstance](value) {
        return value instanceof Error && value.name === 'BmpditherError' && typeof value.code === 'number';
    }
};
