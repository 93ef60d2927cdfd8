// Run by npm before `npm pack` and `npm publish`: a package without its engine, or with an
// engine of another version than package.json's, is refused rather than packed.
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

// The project's version has four numbers (the CMake project's, 1.0.0.1); npm's has three, so
// the fourth (the build) follows a '+': 1.0.0+1. A build of 0 is left out.
export const npmVersion = (engine) => {
    const [major, minor, patch, build = '0'] = engine.split('.');
    return `${major}.${minor}.${patch}${build === '0' ? '' : `+${build}`}`;
};

async function check() {
    const dir = fileURLToPath(new URL('..', import.meta.url));
    const wasm = `${dir}/dist/bmpdither.wasm`;
    const fail = (why) => {
        console.error(`bmpdither: not packed: ${why}`);
        process.exit(1);
    };
    if (!existsSync(wasm)) fail('dist/bmpdither.wasm is missing: build it first (sh tools/build-wasm.sh at the top of the repository)');
    const engine = await import('../lib/engine.mjs');
    try {
        await engine.init(readFileSync(wasm));
    } catch (e) {
        fail(`dist/bmpdither.wasm does not load: ${e.reason ?? e.message}`);
    }
    const { version } = JSON.parse(readFileSync(`${dir}/package.json`, 'utf8'));
    if (npmVersion(engine.version()) !== version)
        fail(`package.json's version ${version} is not the engine's ${engine.version()} (${npmVersion(engine.version())}): python3 tools/sync-version.py`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await check();
