// Types of the bmpdither package (the same for its ES module, CommonJS and browser entries).

/** The engine as .wasm bytes, a compiled module, or a fetch Response (or its promise). */
export type EngineSource =
    | ArrayBuffer
    | ArrayBufferView
    | WebAssembly.Module
    | Response
    | PromiseLike<ArrayBuffer | ArrayBufferView | WebAssembly.Module | Response>;

/** Loads the engine; every other call needs it done. By default the package's own .wasm file. */
export function init(source?: EngineSource): Promise<void>;

/** Bytes: Uint8Array (Buffer), Uint8ClampedArray, any other view, or an ArrayBuffer. */
export type Bytes = ArrayBuffer | ArrayBufferView;

/** How raw pixels are laid out: one byte a channel. */
export type Layout = 'gray' | 'rgb' | 'bgr' | 'rgba' | 'bgra';

// The options' keys and types come from the engine's option table (options.d.ts, written by
// tools/make-option-types.py): a misspelt key is an error, as the engine's refusal would be.
import type { Colour, DitherOptions, FileOnlyOptions } from './options';
export type { Colour, DitherOptions, FileOnlyOptions };

/** Raw pixels: their size and layout. */
export interface PixelOptions extends DitherOptions {
    width?: number;
    height?: number;
    /** Told from the size when left out (1, 3 or 4 bytes a pixel: gray, rgb, rgba); "rgba" for an ImageData. */
    layout?: Layout;
    /** Bytes from one row's start to the next; default width x bytes a pixel. */
    stride?: number;
}

/** Raw bytes: their size is needed. */
export interface RawPixelOptions extends PixelOptions {
    width: number;
    height: number;
}

/** Options for a picture file written by the engine. */
export interface FileOptions extends DitherOptions, FileOnlyOptions {}

/** Something shaped like an ImageData: RGBA rows from the top. */
export interface ImageDataLike {
    data: Bytes;
    width: number;
    height: number;
}

export interface DitherResult {
    /**
     * Rows from the top. pixelForm "levels": one byte a pixel, gray levels (0 black, 255 white;
     * palette null) or a palette's indices; "indices": the indices (gray levels numbered from
     * black up); "packed": the indices in 1, 2, 4 or 8 bits (2, 4, 16 or more colours), the
     * first pixel in the high bits, each row padded to a whole byte.
     */
    pixels: Uint8Array;
    /** The colours that the pixels index, as [r, g, b]; null for gray levels as grays. */
    palette: Array<[number, number, number]> | null;
    /** Where the palette's colours differ on the device (a measured preset or MEASURED=NATIVE pairs): the colours it shows, in the palette's order. */
    measured?: Array<[number, number, number]>;
    /** The result's size: the picture's, or what crop, resize, rotate or a device made of it. */
    width: number;
    height: number;
}

/** Dithers raw pixels (the pattern starts at the first row given). */
export function ditherPixels(pixels: ImageDataLike, options?: PixelOptions): DitherResult;
export function ditherPixels(pixels: Bytes, options: RawPixelOptions): DitherResult;

/** Dithers a BMP or PNM file into a BMP (or another format the engine writes). */
export function ditherBmp(input: Bytes, options?: FileOptions): Uint8Array;

/** Dithers raw pixels into a picture file (BMP, PBM) or a device's form (ESC/POS, raw, C header), as the engine writes them. */
export function ditherPixelsToFile(pixels: ImageDataLike, options?: PixelOptions & FileOptions): Uint8Array;
export function ditherPixelsToFile(pixels: Bytes, options: RawPixelOptions & FileOptions): Uint8Array;

/**
 * A result (of any pixelForm: packed rows are unpacked) as RGBA bytes, for new ImageData(toRGBA(r), r.width, r.height);
 * with measured: true, in the colours the device shows (result.measured) where it has them.
 */
export function toRGBA(result: DitherResult, how?: { measured?: boolean }): Uint8ClampedArray<ArrayBuffer>;

/** The engine's version, the project's four numbers a.b.c.d (package.json holds npm's form of it, a.b.c+d). */
export function version(): string;

export interface MethodInfo {
    name: string;
    description: string;
    /** Error diffusion (strength is the share of the error passed on) rather than an ordered map. */
    diffusion: boolean;
}
/** The halftoning methods in the engine's order, the default first. */
export function methods(): MethodInfo[];

export interface PresetInfo {
    name: string;
    description: string;
    /** The colours written, "#rrggbb", in the order of the indices. */
    colors: string[];
    /** The colours the device shows, which matching uses (the same as colors but for measured presets). */
    measured: string[];
}
/** The engine's palette presets, as colors takes their names. */
export function presets(): PresetInfo[];

export interface DeviceInfo {
    name: string;
    description: string;
}
/** The printers and panels that device names. */
export function devices(): DeviceInfo[];

/** The resampling filters this build resizes with (the WebAssembly engine: "box"). */
export function filters(): string[];

export interface OptionInfo {
    name: string;
    kind: 'choice' | 'flag' | 'number' | 'text';
    /** The names a choice takes. */
    choices?: string[];
    /** A number's range. */
    min?: number;
    max?: number;
    /** The values a number takes, where they are few (rotate's quarter turns). */
    values?: number[];
    /** The engine's default (null: decided by something else, as format by the output). */
    default: string | number | boolean | null;
    /** What it does, in one line (the tool's --help), or null. */
    help: string | null;
    /** What it is about, where front ends group options ("tone"). */
    group: string;
    /** A few words for a control ("gray levels"; else the name in words, "dot gain"). */
    label: string;
    /** What a value is shown as ("WxH", "N"), or "" for a flag. */
    valueName: string;
    /** The calls it means something to: every call, whole pictures, or files. */
    scope: 'pixels' | 'picture' | 'file';
    /** Whether the preview page offers it among its controls. */
    control: boolean;
}
/** The options the engine takes. */
export function options(): OptionInfo[];

/**
 * Every failure of the package: the engine's result code (3 not a picture it reads, 4 unsupported
 * by this build, 5 too large, 7 out of memory, 8 an unexpected failure, 9 a bad option or argument:
 * bytes too few for the size, a stride, a typed array other than Uint8Array or Uint8ClampedArray,
 * an ImageData with another size) or 100 (the engine is not loaded: a call before init(), or a
 * failed init()), and the reason.
 */
export class BmpditherError extends Error {
    constructor(code: number, reason: string);
    readonly name: 'BmpditherError';
    readonly code: number;
    readonly reason: string;
}
