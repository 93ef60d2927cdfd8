// The CommonJS entry, in a process of its own: calls before init() fail plainly, and after it
// give what the ES module gives, with errors that are instances of either entry's class.
'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const bmpdither = require('..');

test('CommonJS: the same calls and errors as the ES module', async () => {
    assert.throws(() => bmpdither.methods(), (e) => e instanceof bmpdither.BmpditherError && e.code === 100 && /call and await init\(\) first/.test(e.reason));
    await bmpdither.init();
    await bmpdither.init(); // again: at once
    const esm = await import('../index.mjs');
    const px = new Uint8Array(64 * 3).map((_, i) => i * 7);
    const opts = { width: 8, height: 8, method: 'floyd-steinberg', gray: 'rec709' };
    assert.deepEqual(bmpdither.ditherPixels(px, opts), esm.ditherPixels(px, opts));
    assert.deepEqual(bmpdither.methods(), esm.methods());
    let caught;
    try {
        bmpdither.ditherPixels(px, { ...opts, method: 'nope' });
    } catch (e) {
        caught = e;
    }
    assert.ok(caught instanceof bmpdither.BmpditherError && caught instanceof esm.BmpditherError);
    assert.equal(caught.code, 9); // a bad option, as the engine says
    assert.ok(!(new Error('x') instanceof bmpdither.BmpditherError));
});
