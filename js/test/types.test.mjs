// The package's types under tsc --strict (test/types/check.ts): misspelt keys, raw bytes without
// their size and values outside an option's choices are errors; the README's browser use compiles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);

test('the types catch misspelt options and raw bytes without their size', () => {
    const tsc = require.resolve('typescript/bin/tsc');
    const project = fileURLToPath(new URL('./types/tsconfig.json', import.meta.url));
    let out = '';
    try {
        execFileSync(process.execPath, [tsc, '-p', project], { encoding: 'utf8' });
    } catch (e) {
        out = `${e.stdout}${e.stderr}`;
    }
    assert.equal(out, '', out);
});
