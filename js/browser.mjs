// The package's ES module entry for browsers and bundlers: the engine's .wasm file is fetched
// from beside this file (bundlers see the URL and ship the file).
import { init as start } from './lib/engine.mjs';

export * from './lib/engine.mjs';

/** Loads the engine: the package's own .wasm file unless `source` gives another. */
export const init = (source) => start(source ?? fetch(new URL('./dist/bmpdither.wasm', import.meta.url)));
