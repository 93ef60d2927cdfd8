// The package's ES module entry for Node: the engine's .wasm file is read from the package.
import { readFile } from 'node:fs/promises';
import { init as start } from './lib/engine.mjs';

export * from './lib/engine.mjs';

/** Loads the engine: the package's own .wasm file unless `source` gives another. */
export const init = (source) => start(source ?? readFile(new URL('./dist/bmpdither.wasm', import.meta.url)));
