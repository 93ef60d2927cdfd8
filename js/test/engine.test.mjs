// The package against the native engine (the tool, on the same pixels and files), against the
// rules' definitions, and on bad input.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import * as bmpdither from '../index.mjs';
import { bmpPixels, nativeTool, pbmPixels, ppm, root, runNative, selftestPicture, sha256, skipNative, toolFlags } from './support.mjs';

const W = 256;
const H = 256;
const rgb = selftestPicture(W, H);

before(() => bmpdither.init());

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

    // Levels, palettes and the stages: the result's indices against the tool's raw output at 8
    // bits (one index a byte, no header), its packed rows against the tool's raw output at the
    // fewest bits, and its size against the BMP the tool writes.
    // Black and white raw rows have black as 1 (--set-bits ink), the indices black as 0: the tool
    // is asked for paper as 1 where it takes the choice (black and white), refuses it elsewhere.
    const nativeRaw = (opts, depth) => {
        const args = [...toolFlags(opts), '-f', 'raw', ...(depth ? ['-d', String(depth)] : [])];
        try {
            return runNative(ppm(rgb, W, H), [...args, '--set-bits=paper'], 'out.raw');
        } catch {
            return runNative(ppm(rgb, W, H), args, 'out.raw');
        }
    };
    const cases = [
        { levels: 4 },
        { levels: 3, method: 'bayer8', invert: true },
        { levels: 16, method: 'atkinson', strength: 0.6 },
        { method: 'bayer4', strength: 0.5 },
        { method: 'floyd-steinberg', strength: 0 },
        { colors: 'bwr' },
        { colors: 'acep7', method: 'jarvis' },
        { colors: 'spectra6', match: 'oklab', method: 'bluenoise' },
        { colors: '#000000,#ff0000,#00ff00,#0000ff,#ffffff', match: 'srgb', serpentine: true },
        { colors: '#202020=#000000,#e0e0e0=#ffffff', method: 'sierra-lite' },
        { levels: 4, normalize: true, gamma: 1.8 },
        { sharpen: 2, brightness: 10, contrast: 20, dotGain: 12 },
        { colors: 'bwy', crop: '200x100+30+40' },
        { levels: 4, rotate: 90, method: 'stucki' },
        { resize: '100x', filter: 'box', method: 'atkinson' },
        { resize: '100x', filter: 'box', levels: 256, method: 'bayer8' },
        { resize: '90x120', fit: 'contain', gravity: 'top', pad: '#808080', filter: 'box' },
        { resize: '90x120', fit: 'cover', filter: 'box', colors: 'bwr' },
        { resize: '300x200', fit: 'none', gravity: 'bottom-right' },
        { device: 'waveshare-2in9-bwr', filter: 'box' },
        { device: 'inkplate-6', filter: 'box', method: 'bayer8' },
    ];

    test('levels, palettes, strength, tone and stages: the indices and packed rows', () => {
        for (const opts of cases) {
            const name = JSON.stringify(opts);
            const indices = bmpdither.ditherPixels(rgb, { width: W, height: H, ...opts, pixelForm: 'indices' });
            assert.ok(Buffer.from(indices.pixels).equals(nativeRaw(opts, 8)), `${name} indices`);
            const packed = bmpdither.ditherPixels(rgb, { width: W, height: H, ...opts, pixelForm: 'packed' });
            assert.ok(Buffer.from(packed.pixels).equals(nativeRaw(opts)), `${name} packed`);
            assert.deepEqual(packed.palette, indices.palette, name);
            const bmp = bmpPixels(runNative(ppm(rgb, W, H), toolFlags(opts)));
            assert.deepEqual([indices.width, indices.height], [bmp.width, bmp.height], name);
            assert.deepEqual(
                Array.from(bmpdither.ditherPixelsToFile(rgb, { width: W, height: H, ...opts })),
                Array.from(runNative(ppm(rgb, W, H), toolFlags(opts))), `${name} as a BMP`);
        }
    });

    // zimg's vector code differs between processors (natively) and WebAssembly, so the last bit
    // of a float may: ordered dither at 16 levels keeps such a difference to one level of one
    // pixel, and a tolerance of one in a thousand pixels, off by one level, allows for it.
    test('resizing with every filter this build has, and with none named', () => {
        for (const opts of [
            { resize: '100x', levels: 16, method: 'bayer8' },
            { resize: '300x170', fit: 'cover', levels: 16, method: 'bayer8' },
            { resize: '90x', levels: 16, method: 'bayer8', rotate: 90 },
            { device: 'waveshare-4in2', levels: 16, method: 'bayer8' },
        ])
            for (const filter of [undefined, ...bmpdither.filters()]) {
                const o = { ...opts, ...(filter ? { filter } : {}) };
                const ours = bmpdither.ditherPixels(rgb, { width: W, height: H, ...o, pixelForm: 'indices' });
                const native = nativeRaw(o, 8);
                assert.equal(ours.pixels.length, native.length, JSON.stringify(o));
                const off = ours.pixels.filter((v, i) => v !== native[i]);
                const far = ours.pixels.filter((v, i) => Math.abs(v - native[i]) > 1);
                assert.ok(off.length <= native.length / 1000 && far.length === 0,
                    `${JSON.stringify(o)}: ${off.length} of ${native.length} pixels differ, ${far.length} by more than a level`);
            }
    });

    test('the palette is the colours the output holds, the pixels its indices', () => {
        const acep7 = bmpdither.presets().find((p) => p.name === 'acep7');
        const hex = (c) => '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');
        for (const opts of [{ colors: 'acep7' }, { device: 'waveshare-7in3-acep7', filter: 'box' }]) {
            const r = bmpdither.ditherPixels(rgb, { width: W, height: H, ...opts });
            assert.deepEqual(r.palette.map(hex), acep7.colors, JSON.stringify(opts));
            assert.ok(r.pixels.every((k) => k < 7));
        }
        // gray levels: grays, or with indices the level numbers and the ramp
        const gray = bmpdither.ditherPixels(rgb, { width: W, height: H, levels: 3 });
        assert.equal(gray.palette, null);
        assert.deepEqual(new Set(gray.pixels), new Set([0, 128, 255]));
        const numbered = bmpdither.ditherPixels(rgb, { width: W, height: H, levels: 3, pixelForm: 'indices' });
        assert.deepEqual(numbered.palette, [[0, 0, 0], [128, 128, 128], [255, 255, 255]]);
        assert.deepEqual(numbered.pixels.map((k) => numbered.palette[k][0]), gray.pixels);
        // a list of [r, g, b] colours is the same palette as its text
        assert.deepEqual(bmpdither.ditherPixels(rgb, { width: W, height: H, colors: [[0, 0, 0], [255, 255, 255], [255, 0, 0]] }),
            bmpdither.ditherPixels(rgb, { width: W, height: H, colors: 'bwr' }));
    });

    test('device forms: planes, C header and ESC/POS are the tool\'s bytes', () => {
        for (const [opts, format, out] of [
            [{ colors: 'bwr', planes: true }, 'raw', 'out.raw'],
            [{ colors: 'bwy', planes: true, method: 'atkinson' }, 'c', 'image.h'], // the C names follow the file's,
            [{ levels: 4 }, 'c', 'image.h'],
            [{ device: 'thermal-58mm', filter: 'box' }, 'escpos', 'out.bin'],
        ]) {
            const ours = bmpdither.ditherPixelsToFile(rgb, { width: W, height: H, ...opts, format });
            const native = runNative(ppm(rgb, W, H), [...toolFlags(opts), '-f', format], out);
            assert.ok(Buffer.from(ours).equals(native), `${format} ${JSON.stringify(opts)}`);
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

    test('the module\'s method and threshold follow their rules (gray mean)', () => {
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
            const got = bmpdither.ditherPixels(rgb, { width: W, height: H, method, gray: 'mean' }).pixels;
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

    test('toRGBA: every pixel form gives the same picture; a result that is not one is refused', () => {
        // 13 pixels wide: packed rows end inside a byte at every depth
        const w = 13, h = 9, px = selftestPicture(w, h);
        for (const opts of [{}, { levels: 3 }, { levels: 16 }, { colors: 'acep7' }, { levels: 40 }]) {
            const rgba = bmpdither.toRGBA(bmpdither.ditherPixels(px, { width: w, height: h, ...opts }));
            for (const pixelForm of ['indices', 'packed'])
                assert.deepEqual(bmpdither.toRGBA(bmpdither.ditherPixels(px, { width: w, height: h, ...opts, pixelForm })), rgba,
                    `${JSON.stringify(opts)} ${pixelForm}`);
        }
        const bw = [[0, 0, 0], [255, 255, 255]];
        for (const [result, reason] of [
            [{ pixels: new Uint8Array(5), palette: bw, width: 4, height: 4 }, /5 bytes are neither 4x4 pixels nor their packed rows \(4 bytes/],
            [{ pixels: new Uint8Array(4), palette: null, width: 4, height: 4 }, /neither/],
            [{ pixels: new Uint8Array([0, 2]), palette: bw, width: 2, height: 1 }, /index 2 is beyond the palette's 2 colours/],
            [{ pixels: [0, 1], palette: bw }, /a result of ditherPixels/],
            [undefined, /a result of ditherPixels/],
        ])
            assert.throws(() => bmpdither.toRGBA(result), (e) => e instanceof bmpdither.BmpditherError && e.code === 9 && reason.test(e.reason),
                String(reason));
    });

    test('toRGBA {measured: true}: a measured palette\'s pixels in the colours the panel shows', () => {
        const w = 13, h = 9, px = selftestPicture(w, h);
        const hex = (c) => '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');
        const acep7 = bmpdither.presets().find((p) => p.name === 'acep7');
        for (const opts of [{ colors: 'acep7' }, { colors: 'acep7', pixelForm: 'packed' }, { colors: 'acep7', resize: [7, null] },
            { colors: '#202020=#000000,#e0e0e0=#ffffff' }, { device: 'waveshare-7in3-acep7', filter: 'box' },
            { device: 'waveshare-7in3-acep7', filter: 'box', pixelForm: 'packed' }]) {
            const r = bmpdither.ditherPixels(px, { width: w, height: h, ...opts });
            const written = bmpdither.toRGBA(r), shown = bmpdither.toRGBA(r, { measured: true });
            assert.deepEqual(bmpdither.toRGBA(r, { measured: false }), written);
            // each written colour becomes its measured one, as the preset or the list pairs them
            const pairs = opts.colors === 'acep7' || opts.device ? acep7.colors.map((c, k) => [c, acep7.measured[k]])
                : [['#000000', '#202020'], ['#ffffff', '#e0e0e0']];
            const measuredOf = new Map(pairs);
            assert.equal(r.measured.length, pairs.length, JSON.stringify(opts));
            let changed = 0;
            for (let i = 0; i < written.length; i += 4) {
                const want = measuredOf.get(hex(Array.from(written.subarray(i, i + 3))));
                assert.equal(hex(Array.from(shown.subarray(i, i + 3))), want, `${JSON.stringify(opts)} pixel ${i / 4}`);
                changed += want !== hex(Array.from(written.subarray(i, i + 3)));
            }
            assert.ok(changed > 0);
        }
        // no measured colours (a device's given way to levels or nominal colours too): nothing to swap
        for (const opts of [{ colors: 'bwr' }, {}, { device: 'waveshare-7in3-acep7', filter: 'box', levels: 4 },
            { device: 'waveshare-7in3-acep7', filter: 'box', colors: 'bwr' }]) {
            const r = bmpdither.ditherPixels(px, { width: w, height: h, ...opts });
            assert.equal(r.measured, undefined);
            assert.deepEqual(bmpdither.toRGBA(r, { measured: true }), bmpdither.toRGBA(r));
        }
        assert.throws(() => bmpdither.toRGBA(bmpdither.ditherPixels(px, { width: w, height: h }), 'measured'),
            (e) => e instanceof bmpdither.BmpditherError && e.code === 9 && /measured: true or false/.test(e.reason));
    });
});

describe('refusals', () => {
    const small = { width: 4, height: 2, layout: 'gray' };
    const gray = new Uint8Array(8);
    const imageData = (width, height) => ({ data: new Uint8ClampedArray(width * height * 4), width, height });
    test('bad options and pixels: BmpditherError with the code and a reason', () => {
        for (const [call, code, reason] of [
            [() => bmpdither.ditherPixels(gray, { ...small, method: 'nope' }), 9, /method=nope: choose module, .*stucki-bn, burkes-bn, ostromoukhov or zhou-fang$/],
            [() => bmpdither.ditherPixels(gray, { ...small, invert: 'maybe' }), 9, /invert=maybe: true or false/],
            [() => bmpdither.ditherPixels(gray, { ...small, maxPixels: -1 }), 9, /maxPixels=-1: a whole number/],
            [() => bmpdither.ditherPixels(gray, { ...small, maxPixels: 7 }), 5, /./],
            [() => bmpdither.ditherPixels(gray, { ...small, sepia: true }), 9, /unknown option 'sepia'/],
            [() => bmpdither.ditherPixels(gray, { ...small, gray: { rule: 'mean' } }), 9, /option 'gray'/],
            [() => bmpdither.ditherPixels(gray, { ...small, levels: 300 }), 9, /levels=300: a whole number from 2 to 256/],
            [() => bmpdither.ditherPixels(gray, { ...small, levels: 4, colors: 'bwr' }), 9, /not both/],
            [() => bmpdither.ditherPixels(gray, { ...small, colors: 'sepia' }), 9, /colors=sepia: .*sepia/],
            [() => bmpdither.ditherPixels(gray, { ...small, colors: [[0, 0, 256]] }), 9, /'colors'/],
            [() => bmpdither.ditherPixels(gray, { ...small, strength: 1.5 }), 9, /strength=1.5: a number from 0 to 1/],
            [() => bmpdither.ditherPixels(gray, { ...small, strength: 'most' }), 9, /strength=most: a number/],
            [() => bmpdither.ditherPixels(gray, { ...small, colors: 'bwr', invert: true }), 9, /inverting/],
            [() => bmpdither.ditherPixels(gray, { ...small, resize: '0x0' }), 9, /resize=0x0: /],
            [() => bmpdither.ditherPixels(gray, { ...small, crop: '2x2+1' }), 9, /crop=2x2\+1: /],
            [() => bmpdither.ditherPixels(gray, { ...small, pad: 'red' }), 9, /pad=red: /],
            [() => bmpdither.ditherPixels(gray, { ...small, rotate: 45 }), 9, /./],
            [() => bmpdither.ditherPixelsToFile(gray, { ...small, planes: true }), 9, /two planes/],
            [() => bmpdither.ditherPixelsToFile(gray, { ...small, depth: 3 }), 9, /depth=3: 1, 2, 4 or 8/],
            [() => bmpdither.ditherPixelsToFile(gray, { ...small, depth: 2 ** 32 + 8 }), 9, /depth=4294967304: 1, 2, 4 or 8/],
            [() => bmpdither.ditherPixelsToFile(gray, { ...small, format: 'png' }), 9, /format=png: cannot write PNG files; choose auto, bmp, pbm, escpos, raw or c$/],
            [() => bmpdither.ditherPixels(gray, { ...small, layout: 'cmyk' }), 9, /unknown layout 'cmyk'/],
            [() => bmpdither.ditherPixels(gray, { width: 3, height: 2 }), 9, /cannot tell the layout/],
            [() => bmpdither.ditherPixels(gray, { ...small, height: 3 }), 9, /fewer than 4x3/],
            [() => bmpdither.ditherPixels(gray, { ...small, stride: 3 }), 9, /stride/],
            [() => bmpdither.ditherPixels(gray, { ...small, stride: 2 ** 31 }), 9, /stride/],
            [() => bmpdither.ditherPixels(new Float32Array(8), small), 9, /bytes .* not a Float32Array/],
            [() => bmpdither.ditherPixels(new Uint16Array(8), small), 9, /not a Uint16Array/],
            [() => bmpdither.ditherPixels('pixels', small), 9, /not a string/],
            [() => bmpdither.ditherPixels(null, small), 9, /not null/],
            [() => bmpdither.ditherBmp(new Float64Array(8)), 9, /the picture must be bytes/],
            [() => bmpdither.ditherPixels(imageData(4, 2), { width: 2 }), 9, /width 2 contradicts the ImageData's width 4/],
            [() => bmpdither.ditherPixels(imageData(4, 2), { height: 4 }), 9, /height 4 contradicts/],
            [() => bmpdither.ditherPixels(gray, { ...small, pixelForm: 'bits' }), 9, /pixelForm=bits: choose levels, indices or packed/],
            [() => bmpdither.ditherPixels(gray, { ...small, dotGain: 'much' }), 9, /dotGain=much: a number/],
            [() => bmpdither.ditherPixels(gray, { ...small, width: -1 }), 9, /whole numbers/],
            [() => bmpdither.ditherBmp(new Uint8Array([66, 77, 0, 0])), 3, /./],
            [() => bmpdither.ditherBmp(Buffer.from('P5\n4 4\n255\n')), 3, /./],
        ]) {
            // in this package's words: its option names, none of the C API's
            assert.throws(call, (e) => e instanceof bmpdither.BmpditherError && e.code === code && reason.test(e.reason) &&
                !/BMPDITHER_|bmpdither_|\b[a-z]+_[a-z_]+\b/.test(e.reason), `${call}`);
        }
        // an ImageData that repeats its own size is taken
        assert.equal(bmpdither.ditherPixels(imageData(4, 2), { width: 4, height: 2 }).pixels.length, 8);
    });

    test('before init(), and when init() fails: code 100, and init() may be tried again', async () => {
        const fresh = await import('../lib/engine.mjs?before-init'); // a module of its own, not loaded
        for (const call of [() => fresh.methods(), () => fresh.ditherPixels(gray, small), () => fresh.ditherBmp(gray)])
            assert.throws(call, (e) => e instanceof fresh.BmpditherError && e.code === 100 && /call and await init\(\)/.test(e.reason));
        for (const [source, reason] of [
            [() => undefined, /needs the .wasm bytes/],
            [() => new Uint8Array([0, 97, 115, 109]), /cannot load the engine/],
            [() => Promise.reject(new Error('no such file')), /no such file/],
            [() => new Response('missing', { status: 404 }), /HTTP 404/],
        ])
            await assert.rejects(fresh.init(source()), (e) => e instanceof fresh.BmpditherError && e.code === 100 && reason.test(e.reason),
                String(reason));
        await fresh.init(readFileSync(join(root, 'js', 'dist', 'bmpdither.wasm')));
        assert.deepEqual(fresh.methods(), bmpdither.methods());
    });

    test('refusals do not disturb the calls after them', () => {
        const first = bmpdither.ditherPixels(rgb, { width: W, height: H, method: 'stucki' });
        for (let i = 0; i < 200; i++) assert.throws(() => bmpdither.ditherPixels(rgb, { width: W, height: H, method: 'x' }));
        assert.deepEqual(bmpdither.ditherPixels(rgb, { width: W, height: H, method: 'stucki' }), first);
    });
});

describe('tables', () => {
    test('methods, options, presets and devices come from the engine', { skip: skipNative }, () => {
        const methods = bmpdither.methods();
        assert.equal(methods[0].name, 'module');
        assert.ok(methods.every((m) => m.name && m.description));
        assert.deepEqual(methods.filter((m) => m.diffusion).map((m) => m.name),
            ['floyd-steinberg', 'atkinson', 'jarvis', 'stucki', 'burkes', 'sierra3', 'sierra2', 'sierra-lite', 'stucki-bn',
                'burkes-bn', 'ostromoukhov', 'zhou-fang']);
        // each with the engine's line of help, which the tool's --help shows too
        const help = execFileSync(nativeTool, ['--help'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
        assert.ok(bmpdither.options().every((o) => typeof o.help === 'string' && o.help.length > 0));
        for (const name of ['method', 'dotGain', 'colors'])
            assert.ok(help.includes(bmpdither.options().find((o) => o.name === name).help.replace(/\s+/g, ' ')), name);
        // (the page's words and groups aside: the page's test sees them used)
        const options = Object.fromEntries(bmpdither.options().map(({ help, group, label, valueName, scope, control, ...o }) =>
            [o.name, o]));
        assert.deepEqual(options.method.choices, methods.map((m) => m.name));
        // the package's defaults are the tool's
        assert.equal(options.method.default, 'floyd-steinberg');
        assert.deepEqual(options.gray, { name: 'gray', kind: 'choice', choices: ['mean', 'rec601', 'rec709', 'linear'], default: 'linear' });
        assert.equal(options.palette.default, 'colour');
        assert.deepEqual(options.invert, { name: 'invert', kind: 'flag', default: false });
        assert.deepEqual(options.strength, { name: 'strength', kind: 'number', min: 0, max: 1, default: 1 });
        // the ranges are the table's, the tool's own
        assert.deepEqual([options.levels.min, options.levels.max], [2, 256]);
        assert.deepEqual(options.rotate.values, [0, 90, 180, 270]);
        // the defaults are the values that change nothing (a gamma of 1, not the record's 0)
        assert.deepEqual(['gamma', 'sharpen', 'brightness', 'contrast', 'dotGain'].map((n) => options[n].default), [1, 0, 0, 0, 0]);
        assert.equal(options.maxPixels.kind, 'number');
        assert.deepEqual(options.format.choices, ['bmp', 'pbm', 'escpos', 'raw', 'c']);
        assert.deepEqual(options.pixelForm.choices, ['levels', 'indices', 'packed']);
        const defaults = runNative(ppm(rgb, W, H), []);
        assert.ok(Buffer.from(bmpdither.ditherPixelsToFile(rgb, { width: W, height: H })).equals(defaults));
        // the presets and devices as the tool lists them
        const listed = execFileSync(nativeTool, ['--list-colors'], { encoding: 'utf8' }).trim().split('\n');
        assert.deepEqual(bmpdither.presets().map((p) => p.name), listed.filter((l) => !l.startsWith(' ')).map((l) => l.split(/\s+/)[0]));
        const acep7 = bmpdither.presets().find((p) => p.name === 'acep7');
        assert.equal(acep7.measured.map((m, k) => `${m}=${acep7.colors[k]}`).join(','), listed[listed.indexOf(listed.find((l) => l.startsWith('acep7'))) + 1].trim());
        // (the tool lists them by kind, under comments; the engine in the table's order)
        const devices = execFileSync(nativeTool, ['--list-devices'], { encoding: 'utf8' }).split('\n')
            .filter((l) => l.trim() && !l.startsWith('#')).map((l) => l.split(/\s+/)[0]).sort();
        assert.deepEqual(bmpdither.devices().map((d) => d.name).sort(), devices);
        assert.deepEqual(options.device.choices, ['none', ...bmpdither.devices().map((d) => d.name)]);
        // the filters this build resizes with are the filter option's choices, its default one
        // of them; zimg (built from Debian's source by tools/build-wasm.sh) gives all four
        assert.deepEqual(options.filter.choices, bmpdither.filters());
        assert.ok(bmpdither.filters().includes(options.filter.default));
        if (process.env.TBD_WASM_ZIMG !== 'off') assert.deepEqual(bmpdither.filters(), ['lanczos', 'mitchell', 'box', 'nearest']);
        // every option the engine names is taken by that name
        const samples = { colors: 'bwr', crop: '2x1+0+0', resize: '2x', pad: 'black', rotate: 90, filter: 'box', device: 'thermal-58mm' };
        for (const o of bmpdither.options()) {
            const value = samples[o.name] ?? (o.kind === 'flag' ? true : o.kind === 'number' ? 0 : o.choices.at(-1));
            try {
                bmpdither.ditherPixelsToFile(new Uint8Array(8), { width: 4, height: 2, layout: 'gray', [o.name]: value });
            } catch (e) {
                assert.doesNotMatch(e.reason, /^(unknown option|bad value)/, o.name);
            }
        }
    });
});
