// The preview page in headless Chromium, against the native tool:
//   0. a plain `chromium --headless` of the page (as documentation tools take screenshots) holds
//      the first tiles; the page's own engine drew the same tiles as the workers draw; the
//      controls are labelled in words and fold away;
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
import { Browser, findChromium } from './chromium.mjs';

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

// A netpbm file the tool wrote (P4, P5 or P6) as RGB bytes, rows from the top.
function pnmRgb(f) {
    const head = f.toString('latin1', 0, 40).match(/^P([456])\s+(\d+)\s+(\d+)\s+(?:255\s)?/);
    const [kind, w, h] = [Number(head[1]), Number(head[2]), Number(head[3])];
    const data = f.subarray(head[0].length);
    const rgb = new Uint8Array(w * h * 3);
    const rowBytes = (w + 7) >> 3;
    for (let i = 0; i < w * h; i++) {
        const [y, x] = [Math.floor(i / w), i % w];
        if (kind === 4) rgb.fill((data[y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1 ? 0 : 255, 3 * i, 3 * i + 3);
        else if (kind === 5) rgb.fill(data[i], 3 * i, 3 * i + 3);
        else rgb.set(data.subarray(3 * i, 3 * i + 3), 3 * i);
    }
    return rgb;
}

// The tool's flags for the page's options (camelCase as kebab-case).
const toolFlags = (opts) => Object.entries(opts).flatMap(([k, v]) => {
    const flag = '--' + k.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
    return v === true ? [flag] : v === false ? [] : [`${flag}=${v}`];
});

// The native tool's pixels for a file: NAME -> SHA-256 of its RGB bytes, rows from the top, or
// "refused" where the tool refuses the options for that method. The page's defaults are the
// tool's. `shows` (written "#rrggbb" -> the [r, g, b] the panel shows) recolours the pixels.
function nativeDigests(file, methods, extra = [], plane = false, shows = null) {
    const out = {};
    const dir = mkdtempSync(join(tmpdir(), 'bmpdither-web-'));
    try {
        for (const m of methods) {
            const pnm = join(dir, 'out.pnm');
            try {
                execFileSync(args.tool, ['-q', '-m', m, ...extra, '-f', 'pbm', file, pnm], { stdio: 'pipe' });
            } catch {
                out[m] = 'refused';
                continue;
            }
            const rgb = pnmRgb(readFileSync(pnm));
            if (shows)
                for (let i = 0; i < rgb.length; i += 3) {
                    const c = shows.get('#' + Array.from(rgb.subarray(i, i + 3), (v) => v.toString(16).padStart(2, '0')).join(''));
                    if (c) rgb.set(c, i);
                }
            // the self-test's digests are of one byte a pixel
            out[m] = sha256(plane ? rgb.filter((_, i) => i % 3 === 0) : rgb);
        }
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
    return out;
}

// Every tile's pixels in the page, as the native digests are made ("refused" for a tile the
// engine refused).
const TILE_DIGESTS = `(async () => {
    const out = {};
    for (const c of document.querySelectorAll('canvas[data-method]')) {
        if (c.closest('.tile').classList.contains('refused')) {
            out[c.dataset.method] = 'refused';
            continue;
        }
        const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const rgb = new Uint8Array(c.width * c.height * 3);
        for (let i = 0; i < c.width * c.height; i++) rgb.set(rgba.subarray(4 * i, 4 * i + 3), 3 * i);
        const d = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
        out[c.dataset.method] = Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
    }
    return out;
})()`;

// Sets the page's controls ({option: value}; the others back to their defaults) and waits for
// the tiles; returns the options the page then dithers with.
async function setControls(browser, values, what) {
    const rendered = await browser.evaluate('document.body.dataset.rendered');
    await browser.evaluate(`(() => {
        const values = ${JSON.stringify(values)};
        for (const input of document.querySelectorAll('[data-option]')) {
            const name = input.dataset.option;
            const value = values[name] ?? input.defaultValue ?? '';
            if (input.type === 'checkbox') input.checked = values[name] ?? input.defaultChecked;
            else if (input.tagName === 'SELECT') input.value = values[name] ?? Array.from(input.options).find((o) => o.defaultSelected)?.value ?? input.options[0].value;
            else input.value = value;
        }
        document.querySelector('[data-option=colors]').dispatchEvent(new Event('change'));
    })()`);
    await browser.waitFor(`document.body.dataset.rendered !== '${rendered}'`, what);
}

// A preset's colours as the panel shows them, from the tool's --list-colors: written "#rrggbb"
// -> [r, g, b] measured.
function panelColours(preset) {
    const listed = execFileSync(args.tool, ['--list-colors'], { encoding: 'utf8' }).split('\n');
    const line = listed[listed.findIndex((l) => l.startsWith(preset + ' ')) + 1].trim();
    const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
    return new Map(line.split(',').map((pair) => pair.split('=')).map(([shown, written]) => [written, hex(shown)]));
}

function compareTiles(page, native, what) {
    const names = Object.keys(native);
    const differ = names.filter((m) => page[m] !== native[m]);
    const refused = names.filter((m) => native[m] === 'refused');
    check(names.length > 0 && differ.length === 0 && Object.keys(page).length === names.length && refused.length < names.length,
        `${what}: ${names.length} tiles are the native engine's${refused.length ? ` (${refused.join(', ')} refused by both)` : ''}` +
        `${differ.length ? ` (differ: ${differ.join(', ')})` : ''}`);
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
    // 0. the page as a documentation tool's screenshot sees it: Chromium alone, no waiting
    const plain = execFileSync(findChromium(), [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--headless=new',
        '--disable-gpu', `--user-data-dir=${join(work, 'plain-profile')}`, '--window-size=1280,860', '--dump-dom',
        pathToFileURL(join(web, 'index.html')).href], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 60000 });
    const drawn = [...plain.matchAll(/<canvas data-method=[^>]*>/g)].filter((m) => /width="[1-9]/.test(m[0]));
    check(drawn.length > 0 && /data-rendered="1"/.test(plain) && !/Loading the engine/.test(plain),
        `chromium --headless of the page holds ${drawn.length} drawn tiles`);

    await browser.navigate(pathToFileURL(join(web, 'index.html')).href);
    await browser.waitFor('document.body.dataset.rendered', 'the first tiles');
    const methods = await browser.evaluate("Array.from(document.querySelectorAll('canvas[data-method]'), (c) => c.dataset.method)");
    const first = await browser.evaluate(TILE_DIGESTS);
    const labels = await browser.evaluate(`Array.from(document.querySelectorAll('#engine-options label'),
        (l) => Array.from(l.childNodes).filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join('').trim())`);
    const tip = await browser.evaluate("document.querySelector('[data-option=dotGain]').closest('label').title");
    check(labels.includes('dot gain') && labels.every((l) => !/[a-z][A-Z]|_/.test(l)) && /dots that spread/.test(tip),
        `the controls are labelled in words, the engine's help on each (${labels.length}: ${labels.slice(0, 4).join(', ')}, ...; "${tip}")`);
    check(await browser.evaluate("document.querySelector('[data-option=gamma]').value") === '1', 'gamma shows 1, its value when nothing is asked');
    // the controls are the engine's descriptions: those it marks as controls, each in its group
    const placed = await browser.evaluate(`(() => {
        const options = self.bmpditherEngine.options();
        return { options: options.map(({ name, group, label, control }) => ({ name, group, label, control })),
            shown: Array.from(document.querySelectorAll('#engine-options [data-option]'),
                (i) => [i.dataset.option, i.closest('fieldset').querySelector('legend').textContent]) };
    })()`);
    const described = new Map(placed.options.map((o) => [o.name, o]));
    const names = (list) => JSON.stringify(list.sort());
    check(names(placed.shown.map(([name]) => name)) === names(placed.options.filter((o) => o.control).map((o) => o.name)) &&
        placed.shown.every(([name, legend]) => legend.toLowerCase() === described.get(name).group) &&
        !placed.shown.some(([name]) => name === 'method' || name === 'format') && labels.includes(described.get('levels').label),
        `the controls are the options the engine offers as controls, each in its group's fieldset (${placed.shown.length} of ${placed.options.length})`);
    const tilesTop = "document.querySelector('#tiles').getBoundingClientRect().top";
    const open = await browser.evaluate(tilesTop);
    await browser.evaluate("document.querySelector('#controls summary').click()");
    const folded = await browser.evaluate(tilesTop);
    const hidden = await browser.evaluate("document.querySelector('#engine-options').checkVisibility() === false");
    await browser.evaluate("document.querySelector('#controls summary').click()");
    check(hidden && folded < open - 200, `the controls fold away: the tiles start at ${folded} px, not ${open} px`);
    await setControls(browser, {}, 'the first tiles again, from the workers');
    const again = await browser.evaluate(TILE_DIGESTS);
    check(methods.every((m) => first[m] && first[m] === again[m]), `the page's own first tiles are the workers' (${methods.length} methods)`);

    // 1. a megapixel PNG through the file input, from file://
    const size = 1024;
    const photoFile = join(work, 'photo.png');
    writeFileSync(photoFile, png(size, size, photo(size, size)));
    await browser.setFile('#file', photoFile);
    await browser.waitFor("document.body.dataset.picture === 'photo.png'", 'the tiles of photo.png');
    const ms = Number(await browser.evaluate('document.body.dataset.renderMs'));
    console.log(`time to show all ${methods.length} methods for ${size}x${size} (${((size * size) / 1e6).toFixed(2)} MP): ${ms} ms`);
    compareTiles(await browser.evaluate(TILE_DIGESTS), nativeDigests(photoFile, methods), 'photo.png from file://');

    // 2. the new controls on the same picture: a preset palette with measured colours, a
    // strength and a tone curve; gray levels on a device's size (the box filter); the README's
    // screenshot shows the palette
    const presets = [
        [{ colors: 'acep7', strength: '0.8', gamma: '1.4' }, ['--colors=acep7', '--strength=0.8', '--gamma=1.4']],
        [{ colors: '', levels: '4', invert: true, device: 'waveshare-4in2', filter: 'box', contrast: '15' },
            ['--levels=4', '--invert', '--device=waveshare-4in2', '--filter=box', '--contrast=15']],
        // a device whose palette has measured inks: its tiles in the colours the panel shows too
        [{ colors: '', device: 'waveshare-7in3-acep7', filter: 'box' }, ['--device=waveshare-7in3-acep7', '--filter=box']],
    ];
    for (const [values, flags] of presets) {
        await setControls(browser, values, `the tiles for ${flags.join(' ')}`);
        console.log(`     the page's options: ${await browser.evaluate('document.body.dataset.options')}`);
        const used = await browser.evaluate('JSON.stringify(Array.from(document.querySelectorAll(\'.tile:not(.refused)\')).length)');
        const shows = values.colors === 'acep7' || values.device === 'waveshare-7in3-acep7' ? panelColours('acep7') : null;
        compareTiles(await browser.evaluate(TILE_DIGESTS), nativeDigests(photoFile, methods, flags, false, shows),
            `photo.png ${flags.join(' ')} (${used} tiles made${shows ? ', in the colours the panel shows' : ''})`);
        if (shows) {
            // the switch to the colours written: the tool's pixels as they are
            const before = await browser.evaluate('document.body.dataset.rendered');
            await browser.evaluate("document.querySelector('#measured').click()");
            await browser.waitFor(`document.body.dataset.rendered !== '${before}'`, 'the tiles in the colours written');
            check(await browser.evaluate('document.body.dataset.shown') === 'written', 'the switch shows the colours written');
            compareTiles(await browser.evaluate(TILE_DIGESTS), nativeDigests(photoFile, methods, flags),
                `photo.png ${flags.join(' ')} in the colours written`);
            const back = await browser.evaluate('document.body.dataset.rendered');
            await browser.evaluate("document.querySelector('#measured').click()");
            await browser.waitFor(`document.body.dataset.rendered !== '${back}'`, 'the tiles as the panel shows them again');
        }
        if (values.colors === 'acep7') {
            // the module's rule makes black and white alone: its tile is left out, with a note
            const note = await browser.evaluate("document.querySelector('#left-out').hidden ? '' : document.querySelector('#left-out').textContent");
            const shown = await browser.evaluate("document.querySelector('.tile[data-method=module]').checkVisibility()");
            check(!shown && /^module is left out: .*black and white/.test(note), `the module's tile is left out with a note: ${note}`);
            await browser.evaluate("document.querySelector('input[name=zoom][value=\"2\"]').click()");
            mkdirSync(dirname(resolve(args.screenshot)), { recursive: true });
            writeFileSync(args.screenshot, await browser.screenshot());
            console.log(`screenshot: ${args.screenshot}`);
            await browser.evaluate("document.querySelector('input[name=zoom][value=\"1\"]').click()");
        }
    }

    // 3. the bundled BMP, read by the engine's reader in the page, to a three-colour palette;
    // the chosen tile's downloads are the tool's files byte for byte
    await setControls(browser, {}, 'the tiles at the defaults again');
    const rendered = await browser.evaluate('document.body.dataset.rendered');
    const chart = join(root, 'samples', 'chart.bmp');
    await browser.setFile('#file', chart);
    await browser.waitFor(`document.body.dataset.rendered !== '${rendered}'`, 'the tiles of chart.bmp');
    compareTiles(await browser.evaluate(TILE_DIGESTS), nativeDigests(chart, methods), 'chart.bmp (the engine\'s BMP reader)');
    await setControls(browser, { colors: 'bwr' }, 'the tiles of chart.bmp in bwr');
    compareTiles(await browser.evaluate(TILE_DIGESTS), nativeDigests(chart, methods, ['--colors=bwr']), 'chart.bmp --colors=bwr');
    const downloads = join(work, 'downloads');
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
    await browser.evaluate("document.querySelector('.tile[data-method=atkinson]').click()");
    for (const [button, file, flags] of [
        ['[data-download=bmp]', 'chart-atkinson.bmp', []],
        ['[data-download=raw][data-planes]', 'chart-atkinson-planes.raw', ['-f', 'raw', '--planes']],
        ['[data-download=c]', 'chart-atkinson.h', ['-f', 'c']],
    ]) {
        const done = new Promise((ok) => browser.on('Browser.downloadProgress', (p) => p.state === 'completed' && ok()));
        await browser.evaluate(`document.querySelector('${button}').click()`);
        await done;
        // the tool names a C header's arrays by its file, the engine in memory "image"
        const native = join(work, flags.includes('c') ? 'image.h' : 'native');
        execFileSync(args.tool, ['-q', '-m', 'atkinson', '--colors=bwr', ...flags, chart, native]);
        check(readFileSync(join(downloads, file)).equals(readFileSync(native)), `the chosen tile downloaded as ${file} is the tool's file`);
    }

    // 3. ?selftest from a static server
    const { port } = server.address();
    await browser.navigate(`http://127.0.0.1:${port}/index.html?selftest`);
    await browser.waitFor("document.body.dataset.selftest === 'done'", 'the self-test');
    const lines = (await browser.evaluate("document.querySelector('#selftest').textContent")).trim().split('\n');
    const selftest = join(work, 'selftest.ppm');
    const rgb = new Uint8Array(256 * 256 * 3);
    for (let y = 0; y < 256; y++) for (let x = 0; x < 256; x++) rgb.set([x, y, (x + y) >> 1], (y * 256 + x) * 3);
    writeFileSync(selftest, Buffer.concat([Buffer.from('P6\n256 256\n255\n'), rgb]));
    // the self-test names its method and gray rule; every other option is at its default
    const native = nativeDigests(selftest, methods, ['-g', 'rec601'], true);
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
