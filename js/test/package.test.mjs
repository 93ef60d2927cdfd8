// The package as npm packs it: its files, its version, types that name every export, the
// tarball installed into a project of its own and used from both module systems and through a
// bundler (esbuild, the package's dev dependency), and no tarball without the engine.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { test } from 'node:test';
import * as esm from '../index.mjs';
import * as browser from '../browser.mjs';
import { npmVersion } from '../scripts/prepack.mjs';

const dir = fileURLToPath(new URL('..', import.meta.url));
const pkg = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--loglevel=error'], { cwd, encoding: 'utf8' });

test('the version is the engine\'s, and the types name every export of every entry', async () => {
    await esm.init();
    assert.equal(pkg.version, npmVersion(esm.version())); // 1.0.0.1 as 1.0.0+1
    assert.deepEqual(['1.0.0.1', '2.3.4.0', '1.0.10.12'].map(npmVersion), ['1.0.0+1', '2.3.4', '1.0.10+12']);
    const types = readFileSync(join(dir, 'index.d.ts'), 'utf8');
    const declared = [...new Set([...types.matchAll(/^export (?:function|class) (\w+)/gm)].map((m) => m[1]))].sort(); // overloads once
    const cjs = (await import('../index.cjs')).default;
    for (const entry of [esm, browser, cjs]) assert.deepEqual(Object.keys(entry).sort(), declared);
});

test('npm pack gives a tarball that installs and works from require and import', async (t) => {
    const work = mkdtempSync(join(tmpdir(), 'bmpdither-pack-'));
    try {
        const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', work], dir));
        assert.deepEqual(packed.files.map((f) => f.path).sort(), ['LICENSE', 'README.md', 'browser.mjs', 'dist/bmpdither.wasm',
            'index.cjs', 'index.d.ts', 'index.mjs', 'lib/engine.mjs', 'options.d.ts', 'package.json']);
        const project = join(work, 'project');
        mkdirSync(project);
        writeFileSync(join(project, 'package.json'), '{"name": "consumer", "version": "1.0.0", "private": true}');
        npm(['install', '--offline', join(work, packed.filename)], project);
        const use = (init) => `${init}; const r = b.ditherPixels(new Uint8Array([0, 100, 200, 255]), { width: 2, height: 2, method: 'threshold' });` +
            ' console.log(b.methods().length, Array.from(r.pixels).join(","));';
        const expected = `${esm.methods().length} 0,0,255,255\n`;
        assert.equal(execFileSync('node', ['-e', use("(async () => { const b = require('bmpdither'); await b.init()") + '})()'],
            { cwd: project, encoding: 'utf8' }), expected);
        assert.equal(execFileSync('node', ['--input-type=module', '-e', use("import * as b from 'bmpdither'; await b.init()")],
            { cwd: project, encoding: 'utf8' }), expected);
        await t.test('esbuild bundles it with its .wasm (the README\'s recipe)', async (st) => {
            const skipped = await bundledRecipe(project, expected);
            if (skipped) st.skip(skipped);
        });
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
});

// The README's recipe for bundlers: the .wasm imported as a file (its URL), and handed to init()
// fetched. The bundle is run in Node with a fetch that reads the bundle's folder, as a page's
// fetch reads its server's.
async function bundledRecipe(project, expected) {
    const esbuild = await import('esbuild').catch(() => null);
    if (!esbuild) return 'esbuild is not installed (npm install in js/)';
    writeFileSync(join(project, 'entry.mjs'), "import * as b from 'bmpdither';\n" +
        "import wasmUrl from 'bmpdither/bmpdither.wasm';\nawait b.init(fetch(wasmUrl));\n" +
        "const r = b.ditherPixels(new Uint8Array([0, 100, 200, 255]), { width: 2, height: 2, method: 'threshold' });\n" +
        "console.log(b.methods().length, Array.from(r.pixels).join(','));\n");
    const out = join(project, 'out');
    await esbuild.build({ entryPoints: [join(project, 'entry.mjs')], absWorkingDir: project, bundle: true, format: 'esm',
        platform: 'browser', loader: { '.wasm': 'file' }, outdir: out, logLevel: 'error' });
    const [wasm] = readdirSync(out).filter((f) => f.endsWith('.wasm'));
    assert.ok(wasm && readFileSync(join(out, wasm)).equals(readFileSync(join(dir, 'dist', 'bmpdither.wasm'))), 'the bundle ships the .wasm');
    const run = `globalThis.fetch = async (url) => new Response(require('fs').readFileSync(require('path').join(${JSON.stringify(out)}, url)));` +
        `import(${JSON.stringify(pathToFileURL(join(out, 'entry.js')).href)});`;
    assert.equal(execFileSync('node', ['-e', run], { encoding: 'utf8' }), expected);
    return null;
}

test('npm pack refuses a package without its engine', () => {
    const work = mkdtempSync(join(tmpdir(), 'bmpdither-prepack-'));
    try {
        for (const f of ['package.json', 'index.mjs', 'index.cjs', 'browser.mjs', 'index.d.ts', 'lib', 'scripts'])
            cpSync(join(dir, f), join(work, f), { recursive: true });
        const r = spawnSync('npm', ['pack', '--pack-destination', work, '--loglevel=error'], { cwd: work, encoding: 'utf8' });
        assert.notEqual(r.status, 0);
        assert.match(r.stderr, /not packed: dist\/bmpdither.wasm is missing/);
        assert.deepEqual(readdirSync(work).filter((f) => f.endsWith('.tgz')), []);
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
});
