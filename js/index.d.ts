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

/** A colour: "#rrggbb", or [red, green, blue] of 0 to 255. */
export type Colour = string | readonly [number, number, number];

/**
 * What the engine does. Every key is passed to the engine by name (camelCase or snake_case),
 * which checks it: options() lists those this engine takes, with their choices and defaults.
 * The defaults are the native tool's.
 */
export interface DitherOptions {
    /** Halftoning method (methods() lists them); default "floyd-steinberg" ("module": the module's own). */
    method?: string;
    /** Colour to gray: "linear" (default: luminance in linear light), "mean" (the module's), "rec601" or "rec709". */
    gray?: 'mean' | 'rec601' | 'rec709' | 'linear';
    /** 8-bit palette BMP pictures: the colour gives the gray ("colour", default) or the index is the gray level. */
    palette?: 'index' | 'colour';
    /** Swap black and white (and reverse gray levels); not with colors. */
    invert?: boolean;
    /** Error diffusion: rows alternate direction. */
    serpentine?: boolean;
    /** The paper that transparent pixels show: "white" (default) or "black". */
    background?: 'white' | 'black';
    /** Refuse pictures of more pixels than this, in place of the default limits. */
    maxPixels?: number | bigint;
    /** Gray levels, 2 to 256: level k is the gray round(255 k / (levels - 1)); default 2. */
    levels?: number;
    /**
     * A palette in place of gray levels: a preset's name (presets()), a comma list of "#rrggbb"
     * colours, each may be "MEASURED=NATIVE" (the colour a panel shows, then the one written),
     * or a list of such colours or [r, g, b].
     */
    colors?: string | readonly Colour[];
    /** Where a palette's nearest colour is chosen: "linear" (default), "oklab" or "srgb". */
    match?: 'linear' | 'oklab' | 'srgb';
    /** A palette's colours its inks cannot mix: "map" (default: moved into the inks' gamut) or "clip". */
    gamut?: 'map' | 'clip';
    /** "auto": normalize, and a gamma that puts the picture's median at mid-gray; "given" (default). */
    tone?: 'given' | 'auto';
    /** 0 to 1 (default 1): the share of the error passed on, or for ordered methods the spread of the map. */
    strength?: number;
    /** What ditherPixels gives: "levels" (default), "indices" or "packed" (see DitherResult). */
    pixelForm?: 'levels' | 'indices' | 'packed';
    /** The picture stages, in this order, each off unless given. Crop: "WxH+X+Y" or [left, top, width, height]. */
    crop?: string | readonly [number, number, number, number];
    /** Fit the picture to "WxH" pixels ("384x": 384 wide; "x480") or [width, height] (a side null follows the other). */
    resize?: string | readonly [number | null, number | null];
    /** With both sides of resize: "auto" (contain, or the device's), "contain", "cover", "fill" or "none". */
    fit?: 'auto' | 'contain' | 'cover' | 'fill' | 'none';
    /** Where the picture sits when padded or cut: "center" (default), "top", "bottom-right", ... */
    gravity?: string;
    /** Contain's padding: "white" (default), "black" or "#rrggbb". */
    pad?: string;
    /** The resampling filter; filters() lists those this build has ("box" in WebAssembly). */
    filter?: 'lanczos' | 'mitchell' | 'box' | 'nearest';
    /** 90, 180 or 270: turned clockwise after the fit. */
    rotate?: 0 | 90 | 180 | 270;
    /** Tone: the 0.5 % and 99.5 % points stretched to black and white. */
    normalize?: boolean;
    /** An unsharp mask of this amount, 0 to 10. */
    sharpen?: number;
    /** Percent, -100 to 100. */
    brightness?: number;
    /** Percent, -100 to 100. */
    contrast?: number;
    /** out = in ^ (1 / gamma), 0.01 to 100; 0 or 1: none. */
    gamma?: number;
    /** Make up for dots that spread by this many percent at 50 % gray, 0 to 25. */
    dotGain?: number;
    /** A printer or panel (devices()) whose size, fit, rotation, levels or palette and resolution apply where the options do not say. */
    device?: string;
    /** Options of newer engines, by name. */
    [name: string]: string | number | bigint | boolean | readonly unknown[] | undefined;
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
    /** Bits a pixel: 1, 2, 4 or 8 where the format has them; default the format's own, for levels and colours the fewest that hold them. */
    depth?: 0 | 1 | 2 | 4 | 8;
    /** Raw and C outputs of black, white and one colour (bwr, bwy): two 1-bit planes, black then colour. */
    planes?: boolean;
    /** The resolution written, in dots per inch (BMP); default the device's, else 72. */
    dpi?: number;
}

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
    /** The result's size: the picture's, or what crop, resize, rotate or a device made of it. */
    width: number;
    height: number;
}

/** Dithers raw pixels (the pattern starts at the first row given). */
export function ditherPixels(pixels: Bytes | ImageDataLike, options?: PixelOptions): DitherResult;

/** Dithers a BMP or PNM file into a BMP (or another format the engine writes). */
export function ditherBmp(input: Bytes, options?: FileOptions): Uint8Array;

/** Dithers raw pixels into a picture file (BMP, PBM) or a device's form (ESC/POS, raw, C header), as the engine writes them. */
export function ditherPixelsToFile(pixels: Bytes | ImageDataLike, options?: PixelOptions & FileOptions): Uint8Array;

/** A result (of any pixelForm: packed rows are unpacked) as RGBA bytes, for new ImageData(toRGBA(r), r.width, r.height). */
export function toRGBA(result: DitherResult): Uint8ClampedArray;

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
    /** The engine's default (null: decided by something else, as format by the output). */
    default: string | number | boolean | null;
    /** What it does, in one line (the tool's --help), or null. */
    help: string | null;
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
