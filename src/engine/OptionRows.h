// The one list of the options: every front end (the tool's getopt table and --help, Python's
// names and stubs, the JavaScript types, the man page's check) reads it back through
// bmpdither_option_info. A new option is one row here, its field in bmpdither_options and its
// stage. Ranges, and the defaults a help line names, come from the headers that own them.
//
// X(id, name, aliases, letter, kind, field, choices, min, max, values, record default,
//   recommended default, implied value, value name, help, front ends lacking it, the calls it
//   means something to, group, label, whether the page offers it among its controls)
#pragma once

#include <cstdint>

#include "EscPos.h"
#include "Geometry.h"
#include "GrayLevels.h"
#include "KeptText.h"
#include "Limits.h"
#include "PackedRows.h"
#include "SharpenStage.h"
#include "ToneCurve.h"

// clang-format off
#define TBD_OPTION_ROWS(X) \
    X(Method, "method", "", 'm', CHOICE, method, "method", 0, 0, "", "module", "floyd-steinberg", nullptr, "NAME", \
      "the halftoning method (--list-methods describes them)", 0u, BMPDITHER_SCOPE_PIXELS, "halftone", "", 0) \
    X(Serpentine, "serpentine", "", 0, FLAG, serpentine, "", 0, 1, "", "false", "false", "true", "", \
      "error diffusion: rows alternate direction", 0u, BMPDITHER_SCOPE_PIXELS, "halftone", "serpentine rows", 1) \
    X(Gray, "gray", "", 'g', CHOICE, gray, "gray", 0, 0, "", "mean", "linear", nullptr, "RULE", \
      "colour to gray (linear: luminance in linear light, dithered there; mean: (b+g+r)/3, the module's; " \
      "rec601, rec709: luma)", 0u, BMPDITHER_SCOPE_PIXELS, "halftone", "gray rule", 1) \
    X(Palette, "palette", "", 0, CHOICE, palette, "palette", 0, 0, "", "index", "colour", nullptr, "RULE", \
      "8-bit palette pictures (colour: the palette's colours give the gray; index: the index is the gray " \
      "level, the module's rule)", 0u, BMPDITHER_SCOPE_FILE, "halftone", "palette pictures by", 1) \
    X(Levels, "levels", "", 'l', WHOLE, levels, "", tbd::kMinLevels, tbd::kMaxLevels, "", "", "", nullptr, "N", \
      tbd::KeptText("N gray levels (default " + tbd::LimitText(tbd::kMinLevels) + "); level k is the gray " \
                    "round(255 k / (N - 1))"), 0u, BMPDITHER_SCOPE_PIXELS, "halftone", "gray levels", 1) \
    X(Colours, "colors", "colours", 'c', COLOURS, colours, "colours", 0, 0, "", "", "", nullptr, "COLOURS", \
      "dither to a palette: a preset (--list-colors shows them) or a comma list of #rrggbb colours, each " \
      "may be MEASURED=NATIVE (the colour the panel shows, then the one written)", 0u, BMPDITHER_SCOPE_PIXELS, "halftone", "colours", 1) \
    X(Match, "match", "", 0, CHOICE, match, "match", 0, 0, "", "linear", "linear", nullptr, "SPACE", \
      "where a palette's nearest colour is chosen (oklab and srgb choose only: the error is still measured " \
      "in light, and a choice more than 1.1 times as far in light as the nearest there gives way to it)", 0u, \
      BMPDITHER_SCOPE_PIXELS, "halftone", "match colours in", 1) \
    X(Gamut, "gamut", "", 0, CHOICE, gamut, "gamut", 0, 0, "", "map", "map", nullptr, "HOW", \
      "a palette's colours its inks cannot mix (map: moved into the inks' gamut, lightness and hue kept; " \
      "clip: each channel clamped only)", 0u, BMPDITHER_SCOPE_PIXELS, "halftone", "", 1) \
    X(Strength, "strength", "", 0, REAL, strength, "", tbd::kMinStrength, tbd::kMaxStrength, "", "1", "1", nullptr, "F", \
      "the share of the error passed on, or for ordered methods the spread of the map", 0u, BMPDITHER_SCOPE_PIXELS, "halftone", "", 1) \
    X(Planes, "planes", "", 0, FLAG, planes, "", 0, 1, "", "false", "false", "true", "", \
      "raw and C header outputs of black, white and one colour (bwr, bwy): two 1-bit planes, black then " \
      "colour", 0u, BMPDITHER_SCOPE_FILE, "output", "", 0) \
    X(SetBits, "set-bits", "", 0, CHOICE, set_bits, "set_bits", 0, 0, "", "ink", "ink", nullptr, "WHAT", \
      "what a set bit is in raw and C header outputs of black and white, and planes (ink: black is 1; " \
      "paper: white is 1)", 0u, BMPDITHER_SCOPE_FILE, "output", "a set bit is", 1) \
    X(Invert, "invert", "", 'i', FLAG, invert, "", 0, 1, "", "false", "false", "true", "", \
      "swap black and white (and reverse gray levels)", 0u, BMPDITHER_SCOPE_PIXELS, "halftone", "", 1) \
    X(Depth, "depth", "", 'd', WHOLE, depth, "", 1, tbd::kMaxPackedBits, tbd::PackedBitsList(), "", "", nullptr, "N", \
      "bits per pixel (default: the format's own, 8 for BMP, else 1); levels and colours get the fewest " \
      "that hold them", 0u, BMPDITHER_SCOPE_FILE, "output", "", 0) \
    X(Format, "format", "", 'f', CHOICE, format, "format", 0, 0, "", "auto", "auto", nullptr, "FORMAT", \
      "the output format (default: by the output's extension, else BMP)", 0u, BMPDITHER_SCOPE_FILE, "output", "", 0) \
    X(Background, "background", "", 0, CHOICE, background, "background", 0, 0, "", "white", "white", nullptr, \
      "PAPER", "what transparent pixels show", 0u, BMPDITHER_SCOPE_PIXELS, "halftone", "paper", 1) \
    X(Feed, "feed", "", 0, WHOLE, feed, "", 0, tbd::kEscPosMaxFeedLines, "", "", "", nullptr, "N", \
      tbd::KeptText("ESC/POS: lines fed after the picture, past the tear bar (default " + \
                    tbd::LimitText(tbd::kEscPosDefaultFeedLines) + ")"), 0u, BMPDITHER_SCOPE_FILE, "output", "ESC/POS: feed lines", 1) \
    X(Cut, "cut", "", 0, FLAG, cut, "", 0, 1, "", "false", "false", "true", "", \
      "ESC/POS: cut the paper after the feed (GS V)", 0u, BMPDITHER_SCOPE_FILE, "output", "ESC/POS: cut the paper", 1) \
    X(Strict, "strict", "", 0, FLAG, strict, "", 0, 1, "", "false", "false", "true", "", \
      "refuse a damaged picture the reader would repair (a JPEG's extraneous bytes, a bad Huffman code); " \
      "else it is read, with one warning line in the reader's words", 0u, BMPDITHER_SCOPE_FILE, "input", "", 0) \
    X(MaxPixels, "max-pixels", "", 0, WHOLE, max_pixels, "", 1, UINT64_MAX, "", "", "", nullptr, "N", \
      tbd::KeptText("refuse pictures of more than N pixels (default " + tbd::LimitText(tbd::kMaxStreamedPixels) + \
                    ", and for compressed data at most max(" + tbd::LimitText(tbd::kCompressedPixelsFloor) + ", " + \
                    tbd::LimitText(tbd::kPixelsPerStreamByte) + " per byte))"), 0u, BMPDITHER_SCOPE_PIXELS, "input", "", 0) \
    X(Threads, "threads", "", 0, WHOLE, threads, "", 0, UINT32_MAX, "", "0", "0", nullptr, "N", \
      "most threads for one picture; 0: the CPUs the process may run on", BMPDITHER_FRONT_TOOL | BMPDITHER_FRONT_WASM, BMPDITHER_SCOPE_PIXELS, "run", "", 0) \
    X(Dpi, "dpi", "", 0, WHOLE, dpi, "", tbd::kMinDpi, tbd::kMaxDpi, "", "", "", nullptr, "N", \
      "the resolution written, in dots per inch (BMP, PNG, TIFF; default: the input's own, else 72 in BMP " \
      "and TIFF)", 0u, BMPDITHER_SCOPE_PICTURE, "size", "", 0) \
    X(Crop, "crop", "", 0, CROP, crop_x, "", 1, tbd::kMaxDimension, "", "", "", nullptr, "WxH+X+Y", \
      "cut out W x H pixels at (X, Y) first (each part may be a length: 10mm, 2.5cm, 1in)", 0u, \
      BMPDITHER_SCOPE_PICTURE, "size", "", 1) \
    X(Resize, "resize", "", 0, SIZE, resize_width, "", 1, tbd::kMaxDimension, "", "", "", nullptr, "WxH", \
      "fit the picture to W x H pixels (384x: 384 wide, the height following; x480: 480 high), in linear " \
      "light; a side may be a length (50mmx, 2.5cm, 1in) at --dpi, the device's or the picture's resolution", 0u, \
      BMPDITHER_SCOPE_PICTURE, "size", "resize to", 1) \
    X(Fit, "fit", "", 0, CHOICE, fit, "fit", 0, 0, "", "auto", "auto", nullptr, "FIT", \
      "how the picture goes onto both sides (contain: padded; cover: cut; fill: stretched; none: not " \
      "scaled; auto: contain, or the device's fit)", 0u, BMPDITHER_SCOPE_PICTURE, "size", "", 1) \
    X(Pad, "pad", "", 0, COLOUR, pad, "", 0, 0, "", "white", "white", nullptr, "COLOUR", \
      "contain's padding: white, black, #rrggbb or #rgb", 0u, BMPDITHER_SCOPE_PICTURE, "size", "padding", 1) \
    X(Gravity, "gravity", "", 0, CHOICE, gravity, "gravity", 0, 0, "", "center", "attention", nullptr, "WHERE", \
      "where the picture sits when padded or cut (attention: the window with the most detail where it is " \
      "cut, as libvips's attention crop)", 0u, BMPDITHER_SCOPE_PICTURE, "size", "", 1) \
    X(Filter, "filter", "", 0, CHOICE, filter, "filter", 0, 0, "", "lanczos", "lanczos", nullptr, "NAME", \
      "the resampling filter (nearest for pixel art)", 0u, BMPDITHER_SCOPE_PICTURE, "size", "resampling filter", 1) \
    X(Rotate, "rotate", "", 0, WHOLE, rotate, "", 0, tbd::kMaxRotation, tbd::RotationList(), "0", "0", nullptr, "DEGREES", \
      "turn clockwise after fitting (sideways panels)", 0u, BMPDITHER_SCOPE_PICTURE, "size", "rotate (degrees)", 1) \
    X(Normalize, "normalize", "", 0, FLAG, normalize, "", 0, 1, "", "false", "false", "true", "", \
      "stretch the 0.5 % and 99.5 % points to black and white", 0u, BMPDITHER_SCOPE_PIXELS, "tone", "", 1) \
    X(Tone, "tone", "", 0, CHOICE, tone, "tone", 0, 0, "", "given", "given", nullptr, "HOW", \
      "auto: normalize, and a gamma that puts the picture's median at mid-gray (what converters call auto " \
      "tone; given beside --gamma, both apply)", 0u, BMPDITHER_SCOPE_PIXELS, "tone", "", 1) \
    X(Sharpen, "sharpen", "", 0, REAL, sharpen, "", tbd::kMinSharpen, tbd::kMaxSharpen, "", "0", "0", "1", "AMOUNT", \
      "an unsharp mask (a Gaussian of 1 pixel) of AMOUNT (1 when given alone)", 0u, BMPDITHER_SCOPE_PIXELS, "tone", "", 1) \
    X(Brightness, "brightness", "", 0, REAL, brightness, "", tbd::kMinPercent, tbd::kMaxPercent, "", "0", "0", \
      nullptr, "N", "percent, as ImageMagick's -brightness-contrast", 0u, BMPDITHER_SCOPE_PIXELS, "tone", "", 1) \
    X(Contrast, "contrast", "", 0, REAL, contrast, "", tbd::kMinPercent, tbd::kMaxPercent, "", "0", "0", nullptr, \
      "N", "percent, as ImageMagick's -brightness-contrast", 0u, BMPDITHER_SCOPE_PIXELS, "tone", "", 1) \
    X(Gamma, "gamma", "", 0, REAL, gamma, "", tbd::kMinGamma, tbd::kMaxGamma, "", "1", "1", nullptr, "G", \
      "out = in^(1/G): above 1 brightens the midtones", 0u, BMPDITHER_SCOPE_PIXELS, "tone", "", 1) \
    X(DotGain, "dot-gain", "", 0, REAL, dot_gain, "", tbd::kMinDotGain, tbd::kMaxDotGain, "", "0", "0", nullptr, "P", \
      "make up for dots that spread by P % at 50 % gray", 0u, BMPDITHER_SCOPE_PIXELS, "tone", "", 1) \
    X(Device, "device", "", 0, CHOICE, device, "device", 0, 0, "", "none", "none", nullptr, "NAME", \
      "the size, fit, rotation, gray levels or palette, and resolution of a printer or panel (options given " \
      "beside it win; --list-devices shows them)", 0u, BMPDITHER_SCOPE_PICTURE, "size", "", 1) \
    X(PixelForm, "pixel-form", "", 0, CHOICE, pixel_form, "pixel_form", 0, 0, "", "levels", "levels", nullptr, \
      "FORM", "what raw pixels come back as", BMPDITHER_FRONT_TOOL | BMPDITHER_FRONT_PYTHON, BMPDITHER_SCOPE_PIXELS, "output", "", 0) \
    X(Verbose, "verbose", "", 'v', FLAG, verbose, "", 0, 1, "", "false", "false", "true", "", \
      "say what the engine chose for the picture (--tone auto: its stretch and gamma), a line each", \
      BMPDITHER_FRONT_PYTHON | BMPDITHER_FRONT_WASM, BMPDITHER_SCOPE_PIXELS, "run", "", 0)
// clang-format on
