// The package as npm packs it: its files, its version, types that name every export, and the
// tarball installed into a project of its own and used from both module systems.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import * as esm from '../index.mjs';
import * as browser from '../browser.mjs';

const dir = fileURLToPath(new URL('..', import.meta.url));
const pkg = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--loglevel=error'], { cwd, encoding: 'utf8' });

test('the version is the engine\'s, and the types name every export of every entry', async () => {
    await esm.init();
    assert.equal(pkg.version, esm.version().split('.').slice(0, 3).join('.'));
    const types = readFileSync(join(dir, 'index.d.ts'), 'utf8');
    const declared = [...types.matchAll(/^export (?:function|class) (\w+)/gm)].map((m) => m[1]).sort();
    const cjs = (await import('../index.cjs')).default;
    for (const entry of [esm, browser, cjs]) assert.deepEqual(Object.keys(entry).sort(), declared);
});

test('npm pack gives a tarball that installs and works from require and import', () => {
    const work = mkdtempSync(join(tmpdir(), 'bmpdither-pack-'));
    try {
        const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', work], dir));
        assert.deepEqual(packed.files.map((f) => f.path).sort(), ['LICENSE', 'README.md', 'browser.mjs', 'dist/bmpdither.wasm',
            'index.cjs', 'index.d.ts', 'index.mjs', 'lib/engine.mjs', 'package.json']);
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
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
});
