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

/**
 * What the engine does. Every key is passed to the engine by name (camelCase or snake_case),
 * which checks it: options() lists those this engine takes, with their choices and defaults.
 */
export interface DitherOptions {
    /** Halftoning method (methods() lists them); default "bayer8". */
    method?: string;
    /** Colour to gray: "mean" (default), "rec601", "rec709" or "linear". */
    gray?: 'mean' | 'rec601' | 'rec709' | 'linear';
    /** 8-bit palette BMP pictures: the index is the gray level ("index", default) or the colour gives it. */
    palette?: 'index' | 'colour';
    /** Swap black and white. */
    invert?: boolean;
    /** Error diffusion: rows alternate direction. */
    serpentine?: boolean;
    /** The paper that transparent pixels show: "white" (default) or "black". */
    background?: 'white' | 'black';
    /** Refuse pictures of more pixels than this, in place of the default limits. */
    maxPixels?: number | bigint;
    /** Options of newer engines, by name. */
    [name: string]: string | number | bigint | boolean | readonly string[] | undefined;
}

/** Raw pixels: their size and layout. */
export interface PixelOptions extends DitherOptions {
    width?: number;
    height?: number;
    /** Told from the size when left out (1, 3 or 4 bytes a pixel: gray, rgb, rgba); "rgba" for an ImageData. */
    layout?: Layout;
    /** Bytes from one row's start to the next; default width x bytes a pixel. */
    stride?: number;
}

/** Options for a picture file written by the engine. */
export interface FileOptions extends DitherOptions {
    /** "bmp" (default), "pbm", "escpos" (raster commands for receipt printers, 1-bit), "raw" (the
     *  packed pixels for a panel's driver, no header) or "c" (a C header of them). */
    format?: 'bmp' | 'pbm' | 'escpos' | 'raw' | 'c';
    /** Bits a pixel: 1, or 8 (0 and 255 over a gray palette); default 8 for BMP, 1 for PBM. */
    depth?: 0 | 1 | 8;
}

/** Something shaped like an ImageData: RGBA rows from the top. */
export interface ImageDataLike {
    data: Bytes;
    width: number;
    height: number;
}

export interface DitherResult {
    /** One byte a pixel, rows from the top: gray levels (0 black, 255 white) when palette is null. */
    pixels: Uint8Array;
    /** The colours that the pixels index, as [r, g, b]; null for gray levels. */
    palette: Array<[number, number, number]> | null;
    width: number;
    height: number;
}

/** Dithers raw pixels (the pattern starts at the first row given). */
export function ditherPixels(pixels: Bytes | ImageDataLike, options?: PixelOptions): DitherResult;

/** Dithers a BMP or PNM file into a BMP (or PBM with format "pbm"). */
export function ditherBmp(input: Bytes, options?: FileOptions): Uint8Array;

/** Dithers raw pixels into a BMP or PBM file: the pixels of ditherPixels, as the engine writes them. */
export function ditherPixelsToFile(pixels: Bytes | ImageDataLike, options?: PixelOptions & FileOptions): Uint8Array;

/** A result as RGBA bytes, for new ImageData(toRGBA(r), r.width, r.height). */
export function toRGBA(result: DitherResult): Uint8ClampedArray;

/** The engine's version, "1.0.0.1". */
export function version(): string;

export interface MethodInfo {
    name: string;
    description: string;
}
/** The halftoning methods in the engine's order, the default first. */
export function methods(): MethodInfo[];

export interface PresetInfo {
    name: string;
    colors: string[];
}
/** The engine's palette presets. */
export function presets(): PresetInfo[];

export interface OptionInfo {
    name: string;
    kind: 'choice' | 'flag' | 'number';
    /** The names a choice takes. */
    choices?: string[];
    /** The engine's default (null: decided by something else, as format by the output). */
    default: string | number | boolean | null;
}
/** The options the engine takes. */
export function options(): OptionInfo[];

/** A failure: the engine's result code (3 not a picture it reads, 4 unsupported or a bad option, ...) and the reason. */
export class BmpditherError extends Error {
    constructor(code: number, reason: string);
    readonly name: 'BmpditherError';
    readonly code: number;
    readonly reason: string;
}
