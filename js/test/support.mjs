// What the tests share: the picture the page's self-test makes, the native tool as the oracle
// (BMPDITHER_TOOL, else the native build beside js/), and small readers of BMP and PBM files.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = fileURLToPath(new URL('../../', import.meta.url));

// 256 x 256 RGB: red = x, green = y, blue = (x + y) / 2 rounded down.
export function selftestPicture(w = 256, h = 256) {
    const px = new Uint8Array(w * h * 3);
    for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++) px.set([x & 255, y & 255, ((x + y) >> 1) & 255], (y * w + x) * 3);
    return px;
}

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

export const nativeTool = [process.env.BMPDITHER_TOOL, join(root, 'build', 'bmpdither')].find((p) => p && existsSync(p));
export const skipNative = nativeTool ? false : 'the native tool is not built (set BMPDITHER_TOOL or build ./build)';

// Runs the native tool on `input` (bytes) with `args`; returns the output file's bytes. The
// package's defaults are the tool's (Floyd-Steinberg, the linear gray rule, an 8-bit palette
// picture's colours).
export function runNative(input, args, outName = 'out.bmp') {
    const dir = mkdtempSync(join(tmpdir(), 'bmpdither-test-'));
    try {
        writeFileSync(join(dir, 'in'), input);
        execFileSync(nativeTool, ['-q', ...args, join(dir, 'in'), join(dir, outName)], { stdio: 'pipe' });
        return readFileSync(join(dir, outName));
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

export const ppm = (px, w, h) => Buffer.concat([Buffer.from(`P6\n${w} ${h}\n255\n`), px]);

// A P4 file's pixels as one byte a pixel (a set bit is black: 0).
export function pbmPixels(file) {
    const head = file.toString('latin1', 0, 64).match(/^P4\s+(\d+)\s+(\d+)\s/);
    const [w, h] = [Number(head[1]), Number(head[2])];
    const rowBytes = (w + 7) >> 3;
    const data = file.subarray(head[0].length);
    const out = new Uint8Array(w * h);
    for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++) out[y * w + x] = (data[y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1 ? 0 : 255;
    return { width: w, height: h, pixels: out };
}

// An 8-bit or 1-bit BMP's pixels as gray levels through its palette, rows from the top.
export function bmpPixels(file) {
    const v = new DataView(file.buffer, file.byteOffset, file.byteLength);
    const offset = v.getUint32(10, true);
    const w = v.getInt32(18, true);
    const stored = v.getInt32(22, true);
    const h = Math.abs(stored);
    const bits = v.getUint16(28, true);
    const rowBytes = Math.ceil((w * bits) / 32) * 4;
    const palette = 14 + v.getUint32(14, true);
    const out = new Uint8Array(w * h);
    for (let y = 0; y < h; y++) {
        const row = offset + (stored < 0 ? y : h - 1 - y) * rowBytes;
        for (let x = 0; x < w; x++) {
            const index = bits === 8 ? file[row + x] : (file[row + (x >> 3)] >> (7 - (x & 7))) & 1;
            out[y * w + x] = file[palette + 4 * index];
        }
    }
    return { width: w, height: h, bits, pixels: out };
}

// The tool's flags for the package's options: --name=value (camelCase as kebab-case), a flag
// alone when true.
export const toolFlags = (opts) =>
    Object.entries(opts).flatMap(([k, v]) => {
        const flag = '--' + k.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
        return v === true ? [flag] : v === false ? [] : [`${flag}=${v}`];
    });
