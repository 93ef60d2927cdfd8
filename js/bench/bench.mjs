// Speed of the WebAssembly engine beside the native one, on the same 4096 x 4096 RGBA pixels:
// ditherPixels (copies in and out included) against bmpdither_pixels on one native thread, the
// best of several runs each after one to warm up, and the same output bytes checked.
//
//   node bench/bench.mjs [--size N] [--runs N] [--build DIR]    (DIR: the native build, ../build)
//
// Targets: ordered methods within 3x the native time, Floyd-Steinberg within 2.5x; the palette
// cases (METHOD/PRESET: the 7-colour preset with its measured inks) are reported beside them.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';
import * as bmpdither from '../index.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const { values: args } = parseArgs({
    options: {
        size: { type: 'string', default: '4096' },
        runs: { type: 'string', default: '5' },
        build: { type: 'string', default: resolve(here, '../../build') },
    },
});
const size = Number(args.size);
const runs = Number(args.runs);
const targets = { bayer8: 3, bayer16: 3, bluenoise: 3, cluster8: 3, 'floyd-steinberg': 2.5, 'bayer8/acep7': null,
    'floyd-steinberg/acep7': null };

// A photo-like picture: smooth shading, edges and fine grain.
function picture(w, h) {
    const px = new Uint8Array(w * h * 4);
    let seed = 12345;
    for (let y = 0; y < h; y++) {
        for (let x = 0; x < w; x++) {
            seed = (seed * 1103515245 + 12345) >>> 0;
            const grain = (seed >>> 24) / 16 - 8;
            const u = x / w, v = y / h;
            const base = 128 + 90 * Math.sin(6 * u + 3 * v) * Math.cos(5 * v) + grain;
            const i = (y * w + x) * 4;
            px[i] = base + 40 * u;
            px[i + 1] = base;
            px[i + 2] = (x >> 6) % 2 === (y >> 6) % 2 ? base - 30 : base + 20;
            px[i + 3] = 255;
        }
    }
    return px;
}

function fnv1a(bytes) {
    let h = 2166136261;
    for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 16777619);
    return (h >>> 0).toString(16).padStart(8, '0');
}

const work = mkdtempSync(join(tmpdir(), 'bmpdither-bench-'));
try {
    const px = picture(size, size);
    writeFileSync(join(work, 'picture.rgba'), px);
    const native = join(work, 'native');
    execFileSync('cc', ['-O2', '-o', native, join(here, 'native.c'), `-I${resolve(here, '../../include')}`,
        `-L${args.build}`, '-lbmpdither', `-Wl,-rpath,${args.build}`]);
    const methods = Object.keys(targets);
    const nativeLines = execFileSync(native, [join(work, 'picture.rgba'), String(size), String(size), String(runs), ...methods],
        { encoding: 'utf8' }).trim().split('\n');

    await bmpdither.init();
    let failed = 0;
    console.log(`${size}x${size} RGBA, best of ${runs} runs; WebAssembly: ditherPixels in Node ${process.version}`);
    console.log('case                    native s   wasm s   ratio   target');
    for (const line of nativeLines) {
        const [name, seconds, hash] = line.split(' ');
        let best = Infinity, out = null;
        const [method, colors] = name.split('/');
        const opts = { width: size, height: size, layout: 'rgba', method, colors };
        bmpdither.ditherPixels(px, opts); // warm-up
        for (let r = 0; r < runs; r++) {
            const t0 = performance.now();
            out = bmpdither.ditherPixels(px, opts);
            best = Math.min(best, (performance.now() - t0) / 1000);
        }
        const ratio = best / Number(seconds);
        const same = fnv1a(out.pixels) === hash;
        const target = targets[name];
        const ok = same && (target === null || ratio <= target);
        if (!ok) failed++;
        console.log(`${name.padEnd(22)} ${Number(seconds).toFixed(4).padStart(9)} ${best.toFixed(4).padStart(8)} ` +
            `${ratio.toFixed(2).padStart(6)}x  ${target === null ? '   (none)' : `<= ${target}x`} ${ok ? 'ok' : same ? 'SLOW' : 'DIFFERENT BYTES'}`);
    }
    process.exitCode = failed === 0 ? 0 : 1;
} finally {
    rmSync(work, { recursive: true, force: true });
}
