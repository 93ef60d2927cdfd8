// The bmpdither engine in WebAssembly: the calls of the package, over the engine's C API.
//
// Options pass through to the engine by name (camelCase or snake_case); the engine checks them
// and describes its own tables (methods, presets, options), so nothing here lists them. This
// file has no imports: the entries (index.mjs, browser.mjs, index.cjs) give it the WebAssembly
// bytes, and the page's worker runs it as a plain script (every `export` starts a line, and
// tools/build-wasm.sh drops the word).

/**
 * Every failure of the package: `code` (the native engine's result codes, 1 to 9, and 100: the
 * engine is not loaded) and `reason`, in words.
 */
export class BmpditherError extends Error {
    constructor(code, reason) {
        super(reason);
        this.name = 'BmpditherError';
        this.code = code;
        this.reason = reason;
    }
}

const OK = 999;
const E_OUT_OF_MEMORY = 7;
const E_INTERNAL = 8;
const E_BAD_OPTION = 9;
const E_NOT_LOADED = 100; // the package's own: init() has not loaded the engine

// Keys that describe the caller's pixels rather than the engine's work.
const PIXEL_KEYS = new Set(['width', 'height', 'layout', 'stride']);

let compiled = null; // WebAssembly.Module
let instance = null; // its exports, or null after a trap until the next call
let tables = null; // the engine's description, parsed once
let starting = null;

const decoder = new TextDecoder();
const encoder = new TextEncoder();

// What the engine's C library wrote (only a failed assertion writes, to stderr): its words go
// into the error of the trap that follows.
let written = '';

function instantiate() {
    let exports = null;
    const EBADF = 8;
    const imports = {
        env: { emscripten_notify_memory_growth() {} }, // views are made afresh for every access
        wasi_snapshot_preview1: {
            proc_exit(status) {
                throw new WebAssembly.RuntimeError(`the engine stopped (status ${status})`);
            },
            fd_write(fd, iovs, count, wrote) {
                const view = new DataView(exports.memory.buffer);
                let total = 0;
                for (let i = 0; i < count; i++) {
                    const at = view.getUint32(iovs + 8 * i, true);
                    const length = view.getUint32(iovs + 8 * i + 4, true);
                    written += decoder.decode(new Uint8Array(exports.memory.buffer, at, length));
                    total += length;
                }
                view.setUint32(wrote, total, true);
                return 0;
            },
            // linked with the devices file's reader, which the engine is never given a file for
            fd_read: () => EBADF,
            fd_seek: () => EBADF,
            fd_close: () => EBADF,
            // the halftone's waits bound their turns in time (one thread here: never long)
            clock_time_get(id, precision, out) {
                const ms = id === 0 ? Date.now() : performance.now();
                new DataView(exports.memory.buffer).setBigUint64(out, BigInt(Math.round(ms * 1e6)), true);
                return 0;
            },
        },
    };
    exports = new WebAssembly.Instance(compiled, imports).exports;
    exports._initialize(); // the C++ runtime's start
    return exports;
}

/**
 * Loads the engine. `source`: the .wasm bytes (ArrayBuffer, typed array), a compiled
 * WebAssembly.Module, or a fetch Response or its promise. Later calls return at once.
 */
export async function init(source) {
    if (compiled) return;
    if (!starting) {
        starting = (async () => {
            const failed = (why) => new BmpditherError(E_NOT_LOADED, `cannot load the engine: ${why}`);
            let s;
            try {
                s = await source;
            } catch (err) {
                throw failed(err.message ?? String(err));
            }
            if (s == null) throw failed('init() needs the .wasm bytes, a WebAssembly.Module or a fetch Response');
            if (typeof Response !== 'undefined' && s instanceof Response) {
                if (!s.ok) throw failed(`HTTP ${s.status} ${s.url}`);
                s = await s.arrayBuffer();
            }
            try {
                compiled = s instanceof WebAssembly.Module ? s : await WebAssembly.compile(s);
                instance = instantiate();
            } catch (err) {
                throw failed(err.message);
            }
            tables = JSON.parse(readString(instance.tbdw_describe()));
        })();
        starting.catch(() => {
            starting = null;
            compiled = null;
            instance = null;
        });
    }
    return starting;
}

function engine() {
    if (!compiled) throw new BmpditherError(E_NOT_LOADED, 'the engine is not loaded: call and await init() first');
    if (!instance) instance = instantiate();
    return instance;
}

function bytes() {
    return new Uint8Array(engine().memory.buffer);
}

function readString(ptr) {
    const heap = bytes();
    let end = ptr;
    while (heap[end] !== 0) end++;
    return decoder.decode(heap.subarray(ptr, end));
}

// Runs `body(e, alloc)` with the engine's exports and an allocator whose blocks are released
// afterwards, whatever happens (`alloc.keep(pointer)` adds a block the engine allocated). A
// trap in the engine becomes an internal error, and the next call starts a fresh instance.
function withMemory(body) {
    const e = engine();
    const blocks = [];
    const keep = (p, what) => {
        if (p === 0) throw new BmpditherError(E_OUT_OF_MEMORY, `cannot allocate ${what} in WebAssembly memory`);
        blocks.push(p);
        return p;
    };
    const alloc = (size) => keep(e.malloc(Math.max(1, size)), `${size} bytes`);
    alloc.keep = keep;
    try {
        return body(e, alloc);
    } catch (err) {
        if (err instanceof WebAssembly.RuntimeError) {
            instance = null;
            blocks.length = 0; // the instance is gone, and its memory with it
            const words = written.trim();
            written = '';
            throw new BmpditherError(E_INTERNAL, `unexpected failure in the engine: ${err.message}${words ? ` (${words})` : ''}`);
        }
        throw err;
    } finally {
        for (const p of blocks) e.free(p);
    }
}

function copyIn(alloc, data) {
    const p = alloc(data.byteLength);
    bytes().set(data, p);
    return p;
}

function cString(alloc, text) {
    const b = encoder.encode(text);
    const p = alloc(b.length + 1);
    const heap = bytes();
    heap.set(b, p);
    heap[p + b.length] = 0;
    return p;
}

function check(e, code, error) {
    if (code !== OK) throw new BmpditherError(code, inJavaScript(readString(e.tbdw_error_reason(error))));
}

const snakeCase = (name) => name.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase());
const camelCase = (name) => name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());

// The engine's reasons are written for C callers: here an option goes by its name in this
// package (maxPixels, not max_pixels), and the C API's names (BMPDITHER_...) and calls are left out.
const C_PHRASES = [
    [/the padding's colour is 0 \(white\) or BMPDITHER_PAD_RGB\(r, g, b\)/g, "pad is 'white', 'black' or '#rrggbb'"],
    [/\s*\((?:[^()]|\([^()]*\))*\bBMPDITHER_\w+(?:[^()]|\([^()]*\))*\)/g, ''],
    [/[;,:]?\s*call bmpdither_\w+/g, ''],
];
function inJavaScript(reason) {
    let out = reason.replace(/'([a-z]+(?:_[a-z]+)+)'/g, (_, name) => `'${camelCase(name)}'`);
    for (const [c, js] of C_PHRASES) out = out.replace(c, js);
    return out;
}

const hex2 = (v) => v.toString(16).padStart(2, '0');
const isByte = (v) => Number.isInteger(v) && v >= 0 && v <= 255;

// An option's value as the engine's text, the tool's spelling: a size [width, height] as WxH (a
// side null or 0 left out), a crop [left, top, width, height] as WxH+X+Y, a colour [r, g, b] as
// #rrggbb; another list is joined by commas (its null parts left empty), an [r, g, b] colour
// in it written as #rrggbb.
function optionText(name, value) {
    if (typeof value === 'boolean') return value ? 'true' : 'false';
    if (typeof value === 'number' || typeof value === 'bigint' || typeof value === 'string') return String(value);
    const form = Array.isArray(value) ? described().options.find((o) => o.name === snakeCase(name))?.form : undefined;
    if (form === 'size' && value.length === 2 && value.every((v) => v === null || Number.isInteger(v)))
        return value.map((v) => (v ? String(v) : '')).join('x');
    if (form === 'crop' && value.length === 4 && value.every(Number.isInteger))
        return `${value[2]}x${value[3]}+${value[0]}+${value[1]}`;
    if (form === 'colour' && value.length === 3 && value.every(isByte)) return '#' + value.map(hex2).join('');
    if (Array.isArray(value)) {
        const part = (v) => {
            if (v === null || typeof v === 'string' || typeof v === 'number') return v ?? '';
            if (Array.isArray(v) && v.length === 3 && v.every(isByte)) return '#' + v.map(hex2).join('');
            throw new BmpditherError(E_BAD_OPTION, `bad value for option '${name}': ${JSON.stringify(v)} in a list`);
        };
        return value.map(part).join(',');
    }
    throw new BmpditherError(E_BAD_OPTION, `bad value for option '${name}': ${typeof value}`);
}

// Bytes as they are: a typed array of wider elements (a Float32Array) would be read as its bytes,
// so it is refused.
function asBytes(data, what) {
    if (data instanceof Uint8Array || data instanceof Uint8ClampedArray) return data;
    if (data instanceof ArrayBuffer || (typeof SharedArrayBuffer !== 'undefined' && data instanceof SharedArrayBuffer))
        return new Uint8Array(data);
    if (data instanceof DataView) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    const kind = data === null ? 'null' : ArrayBuffer.isView(data) ? `a ${data.constructor.name}` : `a ${typeof data}`;
    throw new BmpditherError(E_BAD_OPTION, `${what} must be bytes (a Uint8Array, Uint8ClampedArray, Buffer or ArrayBuffer), not ${kind}`);
}

const isCount = (v) => Number.isInteger(v) && v >= 0 && v <= 0xffffffff;

// The caller's pixels: bytes, size, layout (given, or told from the size) and stride.
function describePixels(pixels, opts) {
    const o = { ...opts };
    let data = pixels;
    if (pixels && !ArrayBuffer.isView(pixels) && !(pixels instanceof ArrayBuffer) && pixels.data) {
        // ImageData, or anything shaped like it: its own size, which the options may repeat
        data = pixels.data;
        for (const side of ['width', 'height']) {
            if (o[side] !== undefined && o[side] !== pixels[side])
                throw new BmpditherError(E_BAD_OPTION, `${side} ${o[side]} contradicts the ImageData's ${side} ${pixels[side]}`);
            o[side] = pixels[side];
        }
        o.layout ??= 'rgba';
    }
    data = asBytes(data, 'pixels');
    const { width, height } = o;
    if (!isCount(width) || !isCount(height))
        throw new BmpditherError(E_BAD_OPTION, 'width and height must be whole numbers from 0 to 4294967295');
    const layouts = described().layouts;
    let layout;
    if (o.layout === undefined) {
        const per = width * height === 0 ? 0 : data.byteLength / (width * height);
        layout = layouts.find((l) => l.bytes === per);
        if (!layout)
            throw new BmpditherError(E_BAD_OPTION,
                `cannot tell the layout of ${data.byteLength} bytes for ${width}x${height} pixels: give layout (${layouts.map((l) => l.name).join(', ')})`);
    } else {
        layout = layouts.find((l) => l.name === o.layout);
        if (!layout)
            throw new BmpditherError(E_BAD_OPTION, `unknown layout '${o.layout}': ${layouts.map((l) => l.name).join(', ')}`);
    }
    const row = width * layout.bytes;
    const stride = o.stride ?? row;
    if (!Number.isInteger(stride) || stride < row || stride > 0x7fffffff)
        throw new BmpditherError(E_BAD_OPTION, `stride ${stride} must be a whole number of at least a row's ${row} bytes`);
    const needed = height === 0 ? 0 : stride * (height - 1) + row;
    if (data.byteLength < needed)
        throw new BmpditherError(E_BAD_OPTION, `${data.byteLength} bytes hold fewer than ${width}x${height} ${layout.name} pixels (${needed} bytes)`);
    return { data: data.subarray(0, needed), width, height, layout, stride };
}

// The engine's error record and options record for a call, every option but the pixel keys
// (when `skip`) set by name.
function records(e, alloc, opts, skip) {
    const error = alloc.keep(e.tbdw_error_new(), 'the error record');
    const record = alloc.keep(e.tbdw_options_new(), 'the options');
    for (const [key, value] of Object.entries(opts ?? {})) {
        if (value === undefined || (skip && PIXEL_KEYS.has(key))) continue;
        // by the caller's own name (the engine takes dotGain as dot_gain), so that its reasons name it so
        check(e, e.tbdw_options_set(record, cString(alloc, key), cString(alloc, optionText(key, value)), error), error);
    }
    return { record, error };
}

// Runs a call that writes a picture file into a block of its own (`call(outPtr, sizePtr)`):
// the file's bytes, copied out, and the block released.
function fileOf(e, alloc, error, call) {
    const out = alloc(8); // the block's address, then its size
    check(e, call(out, out + 4), error);
    const view = new DataView(e.memory.buffer);
    const block = view.getUint32(out, true);
    const result = bytes().slice(block, block + view.getUint32(out + 4, true));
    e.bmpdither_free(block);
    return result;
}

// Bits a pixel of packed rows for `count` levels or colours, and a row's bytes.
const packedBits = (count) => (count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8);
const packedRow = (width, count) => Math.ceil((width * packedBits(count)) / 8);

const colourList = (bytes, count) =>
    Array.from({ length: count }, (_, k) => [bytes[3 * k], bytes[3 * k + 1], bytes[3 * k + 2]]);

// The result's pixels in the form asked ('levels', 'indices' or 'packed') from one index a pixel
// and the output's colours (`colours`: a palette's, else gray levels).
function shaped(indices, width, height, palette, colours, form) {
    const count = palette.length;
    if (form === 'levels' && !colours) {
        const gray = palette.map((c) => c[0]);
        return { pixels: indices.map((k) => gray[k]), palette: null, width, height };
    }
    if (form !== 'packed') return { pixels: indices, palette, width, height };
    const bits = packedBits(count);
    const row = packedRow(width, count);
    const out = new Uint8Array(row * height);
    for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) {
            const at = x * bits;
            out[y * row + (at >> 3)] |= indices[y * width + x] << (8 - bits - (at & 7));
        }
    return { pixels: out, palette, width, height };
}

// An 8-bit BMP the engine wrote: its size, its palette, and one palette index a pixel from the
// top. A 256-entry gray ramp is black and white (indices 0 and 255) unless 256 `levels` were
// asked for.
function readBmp8(file, levels) {
    const v = new DataView(file.buffer, file.byteOffset, file.byteLength);
    const offset = v.getUint32(10, true);
    const width = v.getInt32(18, true);
    const stored = v.getInt32(22, true);
    const height = Math.abs(stored);
    const entries = v.getUint32(46, true) || 256;
    const table = 14 + v.getUint32(14, true);
    let palette = Array.from({ length: entries }, (_, k) => [file[table + 4 * k + 2], file[table + 4 * k + 1], file[table + 4 * k]]);
    const rowBytes = Math.ceil(width / 4) * 4;
    const indices = new Uint8Array(width * height);
    for (let y = 0; y < height; y++) {
        const row = offset + (stored < 0 ? y : height - 1 - y) * rowBytes;
        indices.set(file.subarray(row, row + width), y * width);
    }
    if (entries === 256 && levels !== 256 && palette.every((c, k) => c[0] === k && c[1] === k && c[2] === k)) {
        for (let i = 0; i < indices.length; i++) indices[i] = indices[i] >> 7;
        palette = [[0, 0, 0], [255, 255, 255]];
    }
    return { width, height, palette, indices };
}

// Whether colours are a gray ramp of as many levels (those the engine makes gray levels).
const isRamp = (palette) =>
    palette.every((c, k) => c[0] === c[1] && c[1] === c[2] &&
        c[0] === Math.floor((510 * k + palette.length - 1) / (2 * (palette.length - 1))));

/**
 * Dithers raw pixels: `pixels` (bytes, or an ImageData) of `width` x `height` pixels laid out
 * as `layout` ("gray", "rgb", "bgr", "rgba", "bgra"; told from the size when left out), rows
 * `stride` bytes apart, from the top. Returns {pixels, palette, width, height}, rows from the
 * top: as `pixelForm` says, one byte a pixel (gray levels, 0 black and 255 white, palette null;
 * or a palette's indices), the indices ("indices": for gray levels too, the palette then their
 * grays), or packed rows ("packed": the indices in 1, 2, 4 or 8 bits, the first pixel in the
 * high bits, each row padded to a byte). Crop, resize, rotate and a device make a picture of
 * another size: width and height are the result's.
 */
export function ditherPixels(pixels, opts = {}) {
    const p = describePixels(pixels, opts);
    return withMemory((e, alloc) => {
        const { record, error } = records(e, alloc, opts, true);
        const form = opts.pixelForm ?? opts.pixel_form ?? 'levels';
        const input = copyIn(alloc, p.data);
        if (e.tbdw_options_resize(record)) {
            // the engine's stages make the size: through an 8-bit BMP, which holds the result's
            // size, palette and indices
            for (const [name, value] of [['format', 'bmp'], ['depth', '8'], ['pixel_form', 'levels']])
                check(e, e.tbdw_options_set(record, cString(alloc, name), cString(alloc, value), error), error);
            const file = fileOf(e, alloc, error, (out, size) =>
                e.tbdw_pixels_to_file(input, p.layout.value, p.width, p.height, p.stride, record, out, size, error));
            const r = readBmp8(file, e.tbdw_options_palette(record, alloc(768)));
            const colours = !isRamp(r.palette);
            return withMeasured(shaped(r.indices, r.width, r.height, r.palette, colours, form), r.palette,
                measuredOf(e, alloc, record));
        }
        const table = alloc(768);
        const described = e.tbdw_options_palette(record, table);
        const count = described & 0xfff;
        const palette = colourList(bytes().subarray(table, table + 768), count);
        const colours = (described & 0x1000) !== 0 && !isRamp(palette); // a gray ramp's colours are levels
        const row = form === 'packed' ? packedRow(p.width, count) : p.width;
        const out = alloc(row * p.height);
        check(e, e.bmpdither_pixels(input, p.layout.value, p.width, p.height, p.stride, record, out, row, error), error);
        const result = bytes().slice(out, out + row * p.height);
        return withMeasured({ pixels: result, palette: form === 'levels' && !colours ? null : palette, width: p.width, height: p.height },
            palette, measuredOf(e, alloc, record));
    });
}

// The colours the record's palette shows on the device ([r, g, b] in the palette's order), or
// null when they are the written ones.
function measuredOf(e, alloc, record) {
    const table = alloc(768);
    const count = e.tbdw_options_measured(record, table);
    return count === 0 ? null : colourList(bytes().subarray(table, table + 768), count);
}

// A result with `measured` beside it where the colours written (`written`, in the palette's
// order: for gray levels their ramp) have measured colours that differ.
function withMeasured(result, written, measured) {
    const differs = measured && measured.length === written.length &&
        measured.some((c, k) => c.some((v, i) => v !== written[k][i]));
    return differs ? { ...result, measured } : result;
}

/**
 * Dithers a picture file (BMP or PNM, read by the engine's own readers) into a picture file:
 * BMP unless `format` says else ("pbm"), at `depth` 1 or 8 bits.
 */
export function ditherBmp(input, opts = {}) {
    const data = asBytes(input, 'the picture');
    return withMemory((e, alloc) => {
        const { record, error } = records(e, alloc, opts, false);
        const src = copyIn(alloc, data);
        return fileOf(e, alloc, error, (out, size) => e.bmpdither_memory(src, data.byteLength, record, out, size, error));
    });
}

/**
 * Dithers raw pixels (as ditherPixels takes them) into a picture file (as ditherBmp writes
 * them): the same pixels as ditherPixels gives, in a BMP or PBM.
 */
export function ditherPixelsToFile(pixels, opts = {}) {
    const p = describePixels(pixels, opts);
    return withMemory((e, alloc) => {
        const { record, error } = records(e, alloc, opts, true);
        const input = copyIn(alloc, p.data);
        return fileOf(e, alloc, error, (out, size) =>
            e.tbdw_pixels_to_file(input, p.layout.value, p.width, p.height, p.stride, record, out, size, error));
    });
}

/**
 * A result of ditherPixels as RGBA bytes (for an ImageData or a canvas), in any pixel form:
 * packed rows are unpacked by the result's width and palette. With `{measured: true}`, a
 * palette's pixels take its measured colours (result.measured: what the panel shows) where it
 * has them, else the written ones.
 */
export function toRGBA(result, how = {}) {
    const { pixels, width, height } = result ?? {};
    const bad = (why) => new BmpditherError(E_BAD_OPTION, `toRGBA: ${why}`);
    if (how === null || typeof how !== 'object') throw bad('its second argument is {measured: true or false}');
    const measured = how.measured === true && Array.isArray(result?.measured) && result.measured.length >= 2;
    let palette = result?.palette;
    if (measured && Array.isArray(palette) && result.measured.length === palette.length) palette = result.measured;
    else if (measured && palette === null) {
        // gray levels as grays: level k of n is the gray floor((510 k + n - 1) / (2 (n - 1)))
        const n = result.measured.length;
        palette = Array.from({ length: 256 }, (_, g) => result.measured[Math.round((g * (n - 1)) / 255)]);
    }
    if (!(pixels instanceof Uint8Array) || !(palette === null || Array.isArray(palette)))
        throw bad('it takes a result of ditherPixels ({pixels, palette, width, height})');
    const sized = isCount(width) && isCount(height);
    let indices = pixels;
    if (sized && pixels.length !== width * height) {
        const count = palette?.length ?? 0;
        const row = packedRow(width, count);
        if (!palette || pixels.length !== row * height)
            throw bad(`${pixels.length} bytes are neither ${width}x${height} pixels nor their packed rows` +
                (palette ? ` (${row * height} bytes at ${packedBits(count)} bits a pixel for ${count} colours)` : ''));
        const bits = packedBits(count);
        indices = new Uint8Array(width * height);
        for (let y = 0; y < height; y++)
            for (let x = 0; x < width; x++) {
                const at = x * bits;
                indices[y * width + x] = (pixels[y * row + (at >> 3)] >> (8 - bits - (at & 7))) & ((1 << bits) - 1);
            }
    }
    const out = new Uint8ClampedArray(indices.length * 4);
    for (let i = 0, j = 0; i < indices.length; i++, j += 4) {
        if (palette) {
            const c = palette[indices[i]];
            if (!c) throw bad(`index ${indices[i]} is beyond the palette's ${palette.length} colours`);
            out[j] = c[0];
            out[j + 1] = c[1];
            out[j + 2] = c[2];
        } else {
            out[j] = out[j + 1] = out[j + 2] = indices[i];
        }
        out[j + 3] = 255;
    }
    return out;
}

function described() {
    engine();
    return tables;
}

/** The engine's version, the project's four numbers a.b.c.d (package.json holds npm's form of it, a.b.c+d). */
export const version = () => described().version;
/** The halftoning methods, in the engine's order: [{name, description, diffusion}]. */
export const methods = () => described().methods.map((m) => ({ ...m }));
/**
 * The engine's palette presets, as the colors option takes their names:
 * [{name, description, colors: ["#rrggbb", ...], measured: [...]}] (measured: the colours the
 * device shows, which matching uses; the same as colors but for measured presets).
 */
export const presets = () => described().presets.map((p) => ({ ...p, colors: [...p.colors], measured: [...p.measured] }));
/** The printers and panels the device option names: [{name, description}]. */
export const devices = () => described().devices.map((d) => ({ ...d }));
/** The resampling filters this build resizes with (the engine's names, a part of the filter option's). */
export const filters = () => [...described().filters];
/**
 * The options the engine takes, by their names here (camelCase):
 * [{name, kind: "choice" | "flag" | "number", choices?, default}].
 */
export const options = () =>
    described().options.map((o) => ({ ...o, name: o.name.replace(/_([a-z])/g, (_, c) => c.toUpperCase()) }));
