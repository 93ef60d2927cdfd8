// The package against the native engine (the tool, on the same pixels and files), against the
// rules' definitions, and on bad input.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import * as bmpdither from '../index.mjs';
import { bmpPixels, nativeTool, pbmPixels, ppm, root, runNative, selftestPicture, sha256, skipNative } from './support.mjs';

const W = 256;
const H = 256;
const rgb = selftestPicture(W, H);

before(() => bmpdither.init());

// The tool's flags for the package's options: --name=value, a flag alone when true.
const toolFlags = (opts) =>
    Object.entries(opts).flatMap(([k, v]) => (v === true ? [`--${k}`] : v === false ? [] : [`--${k}=${v}`]));

describe('same bytes as the native engine', { skip: skipNative }, () => {
    test('every method on the self-test picture, gray rec601', () => {
        for (const { name } of bmpdither.methods()) {
            const ours = bmpdither.ditherPixels(rgb, { width: W, height: H, method: name, gray: 'rec601' });
            const native = pbmPixels(runNative(ppm(rgb, W, H), ['-m', name, '-g', 'rec601', '-f', 'pbm'], 'out.pbm'));
            assert.equal(sha256(ours.pixels), sha256(native.pixels), name);
        }
    });

    test('options beside the method', () => {
        for (const opts of [
            { method: 'floyd-steinberg', serpentine: true },
            { method: 'atkinson', invert: true, gray: 'linear' },
            { method: 'bluenoise', gray: 'rec709' },
            { method: 'jarvis', gray: 'mean', serpentine: true, invert: true },
        ]) {
            const ours = bmpdither.ditherPixels(rgb, { width: W, height: H, ...opts });
            const native = pbmPixels(runNative(ppm(rgb, W, H), [...toolFlags(opts), '-f', 'pbm'], 'out.pbm'));
            assert.equal(sha256(ours.pixels), sha256(native.pixels), JSON.stringify(opts));
        }
    });

    test('transparent pixels over either paper', () => {
        // alpha runs 0..255 along y: the paper shows through at the top
        const rgba = new Uint8Array(W * H * 4);
        for (let i = 0; i < W * H; i++) rgba.set([rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], i / W], 4 * i);
        const pam = Buffer.concat([Buffer.from(`P7\nWIDTH ${W}\nHEIGHT ${H}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`), rgba]);
        for (const background of ['white', 'black']) {
            const ours = bmpdither.ditherPixels(rgba, { width: W, height: H, method: 'floyd-steinberg', background });
            const native = pbmPixels(runNative(pam, ['-m', 'floyd-steinberg', `--background=${background}`, '-f', 'pbm'], 'out.pbm'));
            assert.equal(sha256(ours.pixels), sha256(native.pixels), background);
        }
    });

    test('BMP and PNM files: the same file bytes as the tool writes', () => {
        const chart = readFileSync(join(root, 'samples', 'chart.bmp'));
        const reversed = paletteBmp();
        for (const [name, input, opts] of [
            ['chart', chart, {}],
            ['chart', chart, { method: 'atkinson', gray: 'rec601' }],
            ['chart', chart, { method: 'stucki', depth: 1 }],
            ['chart', chart, { method: 'cluster6', format: 'pbm' }],
            ['palette', reversed, { palette: 'index' }],
            ['palette', reversed, { palette: 'colour', method: 'sierra2' }],
            ['ppm', ppm(rgb, W, H), { method: 'burkes', invert: true }],
        ]) {
            const native = runNative(input, toolFlags(opts), opts.format === 'pbm' ? 'out.pbm' : 'out.bmp');
            assert.ok(Buffer.from(bmpdither.ditherBmp(input, opts)).equals(native), `${name} ${JSON.stringify(opts)}`);
        }
    });

    test('the tables are the engine\'s', () => {
        const listed = execFileSync(nativeTool, ['--list-methods'], { encoding: 'utf8' }).trim().split('\n')
            .map((line) => line.split(/\s+/)[0]);
        assert.deepEqual(bmpdither.methods().map((m) => m.name), listed);
        assert.match(execFileSync(nativeTool, ['--version'], { encoding: 'utf8' }), new RegExp(`engine ${bmpdither.version()}\\)`));
    });
});

// An 8-bit palette BMP of 64 x 8 whose palette runs backwards (entry k is 255 - k): the index
// rule and the colour rule give opposite tones.
function paletteBmp() {
    const w = 64, h = 8, offset = 14 + 40 + 1024;
    const b = Buffer.alloc(offset + w * h);
    b.write('BM', 0, 'latin1');
    b.writeUInt32LE(b.length, 2);
    b.writeUInt32LE(offset, 10);
    b.writeUInt32LE(40, 14);
    b.writeInt32LE(w, 18);
    b.writeInt32LE(h, 22);
    b.writeUInt16LE(1, 26);
    b.writeUInt16LE(8, 28);
    for (let k = 0; k < 256; k++) b.fill(255 - k, 54 + 4 * k, 54 + 4 * k + 3);
    for (let i = 0; i < w * h; i++) b[offset + i] = (i * 4) & 255;
    return b;
}

describe('raw pixels', () => {
    // rec601 weighs red and blue apart, so a swapped channel order shows
    const opts = { width: W, height: H, method: 'atkinson', gray: 'rec601' };
    const reference = () => bmpdither.ditherPixels(rgb, opts).pixels;

    test('every layout and a padded stride give the same pixels', () => {
        const expected = sha256(reference());
        const n = W * H;
        const pick = (order, bytes, stride = W * bytes) => {
            const out = new Uint8Array(stride * H).fill(77);
            for (let i = 0; i < n; i++) {
                const at = Math.floor(i / W) * stride + (i % W) * bytes;
                order.forEach((c, k) => (out[at + k] = c < 3 ? rgb[3 * i + c] : 255));
            }
            return out;
        };
        for (const [layout, data, extra] of [
            ['rgba', pick([0, 1, 2, 3], 4), {}],
            ['bgr', pick([2, 1, 0], 3), {}],
            ['bgra', pick([2, 1, 0, 3], 4), {}],
            ['rgb', pick([0, 1, 2], 3, W * 3 + 5), { stride: W * 3 + 5 }],
            [undefined, pick([0, 1, 2, 3], 4).buffer, {}], // an ArrayBuffer, its layout told from its size
        ]) {
            const got = bmpdither.ditherPixels(data, { ...opts, layout, ...extra });
            assert.equal(sha256(got.pixels), expected, `${layout} ${JSON.stringify(extra)}`);
        }
        const image = { data: new Uint8ClampedArray(pick([0, 1, 2, 3], 4)), width: W, height: H };
        assert.equal(sha256(bmpdither.ditherPixels(image, { method: 'atkinson', gray: 'rec601' }).pixels), expected, 'ImageData');
    });

    test('the module\'s method and threshold follow their rules', () => {
        // module: white exactly when (gray >> 2) > M, M the recursive 8x8 Bayer matrix at
        // [x mod 8][y mod 8] (first row 0 32 8 40 2 34 10 42); threshold: white from 128 up.
        const m = [[0]];
        while (m.length < 8) {
            const n = m.length;
            const next = Array.from({ length: 2 * n }, () => new Array(2 * n));
            for (let i = 0; i < n; i++)
                for (let j = 0; j < n; j++) {
                    const v = 4 * m[i][j];
                    [next[i][j], next[i][j + n], next[i + n][j], next[i + n][j + n]] = [v, v + 2, v + 3, v + 1];
                }
            m.splice(0, n, ...next);
        }
        assert.deepEqual(m[0], [0, 32, 8, 40, 2, 34, 10, 42]);
        const gray = (i) => Math.floor((rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3);
        for (const [method, white] of [
            ['module', (i, x, y) => gray(i) >> 2 > m[x % 8][y % 8]],
            ['threshold', (i) => gray(i) >= 128],
        ]) {
            const got = bmpdither.ditherPixels(rgb, { width: W, height: H, method }).pixels;
            const expected = new Uint8Array(W * H);
            for (let i = 0; i < W * H; i++) expected[i] = white(i, i % W, Math.floor(i / W)) ? 255 : 0;
            assert.deepEqual(got, expected, method);
        }
    });

    test('as files: the same pixels in BMP and PBM', () => {
        const bgra = new Uint8Array(W * H * 4);
        for (let i = 0; i < W * H; i++) bgra.set([rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 255 - (i % 256)], 4 * i);
        const opts = { width: W, height: H, layout: 'bgra', method: 'sierra3', gray: 'rec709', background: 'black' };
        const expected = bmpdither.ditherPixels(bgra, opts).pixels;
        for (const [file, read] of [
            [{}, bmpPixels],
            [{ depth: 1 }, bmpPixels],
            [{ format: 'pbm' }, (f) => pbmPixels(Buffer.from(f))],
        ]) {
            const got = read(bmpdither.ditherPixelsToFile(bgra, { ...opts, ...file }));
            assert.equal(got.width, W);
            assert.equal(got.height, H);
            assert.deepEqual(got.pixels, expected, JSON.stringify(file));
        }
    });

    test('an empty picture is an empty result; toRGBA spreads the levels', () => {
        assert.deepEqual(bmpdither.ditherPixels(new Uint8Array(0), { width: 0, height: 0, layout: 'gray' }),
            { pixels: new Uint8Array(0), palette: null, width: 0, height: 0 });
        const r = bmpdither.ditherPixels(new Uint8Array([0, 255]), { width: 2, height: 1, method: 'threshold' });
        assert.deepEqual(Array.from(bmpdither.toRGBA(r)), [0, 0, 0, 255, 255, 255, 255, 255]);
    });
});

describe('refusals', () => {
    const small = { width: 4, height: 2, layout: 'gray' };
    const gray = new Uint8Array(8);
    test('bad options and pixels: BmpditherError with the code and a reason', () => {
        for (const [call, code, reason] of [
            [() => bmpdither.ditherPixels(gray, { ...small, method: 'nope' }), 4, /'method': module, .*bayer8$/],
            [() => bmpdither.ditherPixels(gray, { ...small, invert: 'yes' }), 4, /'invert': true or false/],
            [() => bmpdither.ditherPixels(gray, { ...small, maxPixels: -1 }), 4, /'max_pixels': a whole number/],
            [() => bmpdither.ditherPixels(gray, { ...small, maxPixels: 7 }), 5, /./],
            [() => bmpdither.ditherPixels(gray, { ...small, strength: 0.5 }), 4, /unknown option 'strength'/],
            [() => bmpdither.ditherPixels(gray, { ...small, gray: { rule: 'mean' } }), 4, /option 'gray'/],
            [() => bmpdither.ditherPixelsToFile(gray, { ...small, depth: 3 }), 9, /depth must be 1, 2, 4 or 8/],
            [() => bmpdither.ditherPixelsToFile(gray, { ...small, depth: 2 ** 32 + 8 }), 4, /'depth': a whole number/],
            [() => bmpdither.ditherPixelsToFile(gray, { ...small, format: 'png' }), 4, /'format': bmp, pbm, escpos, raw, c$/],
            [() => bmpdither.ditherPixels(gray, { ...small, layout: 'cmyk' }), 4, /unknown layout 'cmyk'/],
            [() => bmpdither.ditherPixels(gray, { width: 3, height: 2 }), 4, /cannot tell the layout/],
            [() => bmpdither.ditherPixels(gray, { ...small, height: 3 }), 8, /fewer than 4x3/],
            [() => bmpdither.ditherPixels(gray, { ...small, stride: 3 }), 8, /stride/],
            [() => bmpdither.ditherPixels(gray, { ...small, width: -1 }), 4, /whole numbers/],
            [() => bmpdither.ditherBmp(new Uint8Array([66, 77, 0, 0])), 3, /./],
            [() => bmpdither.ditherBmp(Buffer.from('P5\n4 4\n255\n')), 3, /./],
        ]) {
            assert.throws(call, (e) => e instanceof bmpdither.BmpditherError && e.code === code && reason.test(e.reason),
                `${call}`);
        }
        assert.throws(() => bmpdither.ditherPixels('pixels', small), TypeError);
    });

    test('refusals do not disturb the calls after them', () => {
        const first = bmpdither.ditherPixels(rgb, { width: W, height: H, method: 'stucki' });
        for (let i = 0; i < 200; i++) assert.throws(() => bmpdither.ditherPixels(rgb, { width: W, height: H, method: 'x' }));
        assert.deepEqual(bmpdither.ditherPixels(rgb, { width: W, height: H, method: 'stucki' }), first);
    });
});

describe('tables', () => {
    test('methods, options and presets come from the engine', () => {
        const methods = bmpdither.methods();
        assert.equal(methods[0].name, 'module');
        assert.ok(methods.every((m) => m.name && m.description));
        const options = Object.fromEntries(bmpdither.options().map((o) => [o.name, o]));
        assert.deepEqual(options.method.choices, methods.map((m) => m.name));
        assert.equal(options.method.default, 'module');
        assert.deepEqual(options.gray, { name: 'gray', kind: 'choice', choices: ['mean', 'rec601', 'rec709', 'linear'], default: 'mean' });
        assert.deepEqual(options.invert, { name: 'invert', kind: 'flag', default: false });
        assert.equal(options.maxPixels.kind, 'number');
        assert.deepEqual(options.format.choices, ['bmp', 'pbm', 'escpos', 'raw', 'c']);
        assert.deepEqual(bmpdither.presets(), []);
        // every option the engine names is taken by that name
        for (const o of bmpdither.options()) {
            const value = o.kind === 'flag' ? true : o.kind === 'number' ? 0 : o.choices.at(-1);
            bmpdither.ditherPixelsToFile(new Uint8Array(8), { width: 4, height: 2, layout: 'gray', [o.name]: value });
        }
    });
});
