// The preview page in headless Chromium, against the native tool:
//   1. from file://, a 1024 x 1024 PNG opened through the file input: every tile's pixels are
//      the native engine's for that file, and the time to show every method is printed;
//   2. the bundled BMP sample, read by the engine's own reader in the page: the same check, a
//      tile's BMP download is the tool's file byte for byte, and the page's screenshot;
//   3. from a static server on 127.0.0.1, ?selftest: its digests are the native tool's.
//
//   node web/test/browser-test.mjs [--tool build/bmpdither] [--screenshot FILE]
// The screenshot goes to build-wasm/web.png unless --screenshot says where (docs/web.png for
// the README). Exit 0 when every check passes.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { deflateSync } from 'node:zlib';
import { Browser } from './chromium.mjs';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const web = join(root, 'web');
const { values: args } = parseArgs({
    options: {
        tool: { type: 'string', default: join(root, 'build', 'bmpdither') },
        screenshot: { type: 'string', default: join(root, 'build-wasm', 'web.png') },
    },
});

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
let failures = 0;
function check(ok, what) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) failures++;
}

// ---- pictures and the native oracle

function crc32(bytes) {
    let c = ~0;
    for (const b of bytes) {
        c ^= b;
        for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
}

// An 8-bit RGB PNG with no colour chunks, so that the browser decodes the bytes as they are.
function png(width, height, rgb) {
    const chunk = (type, data) => {
        const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
        const out = Buffer.alloc(12 + data.length);
        out.writeUInt32BE(data.length, 0);
        body.copy(out, 4);
        out.writeUInt32BE(crc32(body), 8 + data.length);
        return out;
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 2, 0, 0, 0], 8);
    const raw = Buffer.alloc((width * 3 + 1) * height);
    for (let y = 0; y < height; y++) Buffer.from(rgb.buffer, y * width * 3, width * 3).copy(raw, y * (width * 3 + 1) + 1);
    return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
        chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// Photo-like: smooth shading, edges and fine grain.
function photo(w, h) {
    const px = new Uint8Array(w * h * 3);
    let seed = 7;
    for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++) {
            seed = (seed * 1103515245 + 12345) >>> 0;
            const base = 128 + 100 * Math.sin((7 * x) / w + (3 * y) / h) * Math.cos((5 * y) / h) + ((seed >>> 24) / 16 - 8);
            const disc = (x - w / 2) ** 2 + (y - h / 2) ** 2 < (w / 4) ** 2;
            px.set([base + (disc ? 40 : 0), base, disc ? 255 - base : base], (y * w + x) * 3);
        }
    return px;
}

// The native tool's pixels for a file: NAME -> SHA-256 of one byte a pixel (0 or 255), rows from the top.
// The page's options start from the engine's defaults, the module's behaviour: the tool's --module.
function nativeDigests(file, methods, extra = []) {
    const out = {};
    const dir = mkdtempSync(join(tmpdir(), 'bmpdither-web-'));
    try {
        for (const m of methods) {
            const pbm = join(dir, 'out.pbm');
            execFileSync(args.tool, ['-q', '--module', '-m', m, ...extra, '-f', 'pbm', file, pbm]);
            const f = readFileSync(pbm);
            const head = f.toString('latin1', 0, 40).match(/^P4\s+(\d+)\s+(\d+)\s/);
            const [w, h] = [Number(head[1]), Number(head[2])];
            const rowBytes = (w + 7) >> 3;
            const plane = new Uint8Array(w * h);
            for (let y = 0; y < h; y++)
                for (let x = 0; x < w; x++)
                    plane[y * w + x] = (f[head[0].length + y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1 ? 0 : 255;
            out[m] = sha256(plane);
        }
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
    return out;
}

// Every tile's pixels in the page, as the native digests are made.
const TILE_DIGESTS = `(async () => {
    const out = {};
    for (const c of document.querySelectorAll('canvas[data-method]')) {
        const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const plane = new Uint8Array(c.width * c.height);
        for (let i = 0; i < plane.length; i++) plane[i] = rgba[4 * i];
        const d = new Uint8Array(await crypto.subtle.digest('SHA-256', plane));
        out[c.dataset.method] = Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
    }
    return out;
})()`;

function compareTiles(page, native, what) {
    const names = Object.keys(native);
    const differ = names.filter((m) => page[m] !== native[m]);
    check(names.length > 0 && differ.length === 0 && Object.keys(page).length === names.length,
        `${what}: ${names.length} tiles are the native engine's${differ.length ? ` (differ: ${differ.join(', ')})` : ''}`);
}

// ---- a static server for web/, on the loopback address only

function serve() {
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css' };
    const server = createServer((req, res) => {
        const path = join(web, decodeURIComponent(new URL(req.url, 'http://x').pathname));
        if (!path.startsWith(web + '/') || !existsSync(path)) {
            res.writeHead(404).end();
            return;
        }
        res.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream', 'X-Content-Type-Options': 'nosniff' });
        res.end(readFileSync(path));
    });
    return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

// ---- the test

if (!existsSync(join(web, 'bmpdither-engine.js'))) {
    console.error('browser test: web/bmpdither-engine.js is missing: run sh tools/build-wasm.sh');
    process.exit(1);
}
if (!existsSync(args.tool)) {
    console.error(`browser test: the native tool ${args.tool} is missing: build it (sh tools/run-tests.sh) or give --tool`);
    process.exit(1);
}

const work = mkdtempSync(join(tmpdir(), 'bmpdither-web-'));
const server = await serve();
const browser = await Browser.launch({ width: 1280, height: 860 });
try {
    await browser.navigate(pathToFileURL(join(web, 'index.html')).href);
    await browser.waitFor("document.querySelectorAll('canvas[data-method]').length > 0", 'the engine to start');
    const methods = await browser.evaluate("Array.from(document.querySelectorAll('canvas[data-method]'), (c) => c.dataset.method)");

    // 1. a megapixel PNG through the file input, from file://
    const size = 1024;
    const photoFile = join(work, 'photo.png');
    writeFileSync(photoFile, png(size, size, photo(size, size)));
    await browser.setFile('#file', photoFile);
    await browser.waitFor("document.body.dataset.rendered", 'the tiles of photo.png');
    const ms = Number(await browser.evaluate('document.body.dataset.renderMs'));
    console.log(`time to show all ${methods.length} methods for ${size}x${size} (${((size * size) / 1e6).toFixed(2)} MP): ${ms} ms`);
    compareTiles(await browser.evaluate(TILE_DIGESTS), nativeDigests(photoFile, methods), 'photo.png from file://');

    // 2. the bundled BMP, read by the engine's reader in the page; the README's screenshot
    const rendered = await browser.evaluate('document.body.dataset.rendered');
    const chart = join(root, 'samples', 'chart.bmp');
    await browser.setFile('#file', chart);
    await browser.waitFor(`document.body.dataset.rendered !== '${rendered}'`, 'the tiles of chart.bmp');
    compareTiles(await browser.evaluate(TILE_DIGESTS), nativeDigests(chart, methods), 'chart.bmp (the engine\'s BMP reader)');
    const downloads = join(work, 'downloads');
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
    const done = new Promise((ok) => browser.on('Browser.downloadProgress', (p) => p.state === 'completed' && ok()));
    await browser.evaluate("document.querySelector('.tile[data-method=atkinson]').click(); document.querySelector('[data-download=bmp][data-depth=\"1\"]').click()");
    await done;
    execFileSync(args.tool, ['-q', '--module', '-m', 'atkinson', '-d', '1', chart, join(work, 'native.bmp')]);
    check(readFileSync(join(downloads, 'chart-atkinson.bmp')).equals(readFileSync(join(work, 'native.bmp'))),
        'the chosen tile downloaded as a 1-bit BMP is the tool\'s file');
    await browser.evaluate("document.querySelector('input[name=zoom][value=\"2\"]').click()");
    mkdirSync(dirname(resolve(args.screenshot)), { recursive: true });
    writeFileSync(args.screenshot, await browser.screenshot());
    console.log(`screenshot: ${args.screenshot}`);

    // 3. ?selftest from a static server
    const { port } = server.address();
    await browser.navigate(`http://127.0.0.1:${port}/index.html?selftest`);
    await browser.waitFor("document.body.dataset.selftest === 'done'", 'the self-test');
    const lines = (await browser.evaluate("document.querySelector('#selftest').textContent")).trim().split('\n');
    const selftest = join(work, 'selftest.ppm');
    const rgb = new Uint8Array(256 * 256 * 3);
    for (let y = 0; y < 256; y++) for (let x = 0; x < 256; x++) rgb.set([x, y, (x + y) >> 1], (y * 256 + x) * 3);
    writeFileSync(selftest, Buffer.concat([Buffer.from('P6\n256 256\n255\n'), rgb]));
    const native = nativeDigests(selftest, methods, ['-g', 'rec601']);
    const expected = methods.map((m) => `${m} ${native[m]}`);
    check(JSON.stringify(lines) === JSON.stringify(expected), `?selftest over http: ${lines.length} digests are the native tool's`);
} catch (e) {
    check(false, `${e.message}\nconsole: ${browser.console.join('\n')}`);
} finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
}
process.exitCode = failures === 0 ? 0 : 1;
