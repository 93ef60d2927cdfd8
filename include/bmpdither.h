/*
 * bmpdither - the TarvoskBMPDithering engine: pictures to black-and-white halftones.
 *
 * The same core as the module's BMPDitherDLL, with options (halftoning methods, gray rules,
 * output depth and format, size limits), files, memory and raw pixels in and out, and every
 * failure with a code and a reason in words. Plain C, usable from C89 to C++20.
 *
 * Every call is thread-safe and keeps no state between calls; nothing is thrown across it.
 * Results: BMPDITHER_OK (999) on success, else one of the BMPDITHER_E_* codes below, the same
 * codes as BMPDitherDLL's; the error record, when given, gets the code and the reason.
 */
#ifndef BMPDITHER_H
#define BMPDITHER_H

#include <stddef.h>
#include <stdint.h>
#if defined(_WIN32)
#include <wchar.h>
#endif

#define BMPDITHER_VERSION_MAJOR 1
#define BMPDITHER_VERSION_MINOR 0
#define BMPDITHER_VERSION_PATCH 0
#define BMPDITHER_VERSION_BUILD 1
#define BMPDITHER_VERSION_STRING "1.0.0.1"

#if defined(_WIN32)
#if defined(BMPDITHER_BUILDING_SHARED)
#define BMPDITHER_API __declspec(dllexport)
#elif defined(BMPDITHER_STATIC)
#define BMPDITHER_API
#else
#define BMPDITHER_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define BMPDITHER_API __attribute__((visibility("default")))
#else
#define BMPDITHER_API
#endif

/* Result codes, shared with TarvoskBMPDithering.h. */
#ifndef BMPDITHER_OK
#define BMPDITHER_OK 999             /* the output was written completely */
#define BMPDITHER_E_INVALID_PATH 1   /* a path is null, empty or not valid UTF-8 (UTF-16 for _w calls) */
#define BMPDITHER_E_OPEN_INPUT 2     /* the input cannot be opened or read */
#define BMPDITHER_E_BAD_PICTURE 3    /* not a picture this library reads, or a damaged one */
#define BMPDITHER_E_NOT_BMP BMPDITHER_E_BAD_PICTURE /* its name in 1.0 */
#define BMPDITHER_E_UNSUPPORTED 4    /* a variant or format this build does not handle */
#define BMPDITHER_E_TOO_LARGE 5      /* beyond the size limits */
#define BMPDITHER_E_WRITE_OUTPUT 6   /* the output cannot be created or written completely */
#define BMPDITHER_E_OUT_OF_MEMORY 7  /* memory for the picture could not be allocated */
#define BMPDITHER_E_INTERNAL 8       /* an unexpected failure, or a required argument missing */
#endif
/* The engine's own: an option the library does not know (a method, rule, format or layout
   number out of range, or a field of a newer header set). BMPDitherDLL never returns it. */
#define BMPDITHER_E_BAD_OPTION 9

/* Halftoning methods (bmpdither_method_name() and friends describe them), numbered in the order
   they were added. 0, the default, is the module's own rule (1.0 named it BMPDITHER_METHOD_BAYER8,
   and programs built against 1.0 that pass 0 keep exactly it): the 8x8 Bayer matrix, white where
   gray / 4 > M, so that gray 255 keeps a black dot in every tile. Every other ordered method,
   bayer8 (17) among them, takes the full-range rule: gray g whitens round(g T / 255) cells of a
   T-cell tile, none at 0 and all at 255, and it makes any number of levels. */
#define BMPDITHER_METHOD_MODULE 0 /* the default: the module's 8x8 ordered dither */
#define BMPDITHER_METHOD_BAYER2 1
#define BMPDITHER_METHOD_BAYER4 2
#define BMPDITHER_METHOD_BAYER16 3
#define BMPDITHER_METHOD_CLUSTER4 4
#define BMPDITHER_METHOD_CLUSTER6 5
#define BMPDITHER_METHOD_CLUSTER8 6
#define BMPDITHER_METHOD_BLUENOISE 7
#define BMPDITHER_METHOD_THRESHOLD 8
#define BMPDITHER_METHOD_FLOYD_STEINBERG 9
#define BMPDITHER_METHOD_ATKINSON 10
#define BMPDITHER_METHOD_JARVIS 11
#define BMPDITHER_METHOD_STUCKI 12
#define BMPDITHER_METHOD_BURKES 13
#define BMPDITHER_METHOD_SIERRA3 14
#define BMPDITHER_METHOD_SIERRA2 15
#define BMPDITHER_METHOD_SIERRA_LITE 16
#define BMPDITHER_METHOD_BAYER8 17 /* the 8x8 Bayer matrix by the full-range rule (0 in 1.0) */
#define BMPDITHER_METHOD_STUCKI_BN 18 /* their thresholds modulated by the blue-noise map */
#define BMPDITHER_METHOD_BURKES_BN 19
#define BMPDITHER_METHOD_OSTROMOUKHOV 20 /* variable coefficients, serpentine */
#define BMPDITHER_METHOD_ZHOU_FANG 21

/* How colours become gray. */
#define BMPDITHER_GRAY_MEAN 0   /* (b + g + r) / 3, truncated: the default */
#define BMPDITHER_GRAY_REC601 1 /* 0.299 r + 0.587 g + 0.114 b */
#define BMPDITHER_GRAY_REC709 2 /* 0.2126 r + 0.7152 g + 0.0722 b */
#define BMPDITHER_GRAY_LINEAR 3 /* luminance in linear light, dithered in linear light */

/* 8-bit palette pictures: the index is the gray level (the default), or the colour gives it. */
#define BMPDITHER_PALETTE_INDEX 0
#define BMPDITHER_PALETTE_COLOUR 1

/* Picture formats, for output (format) and for bmpdither_format_info(). */
#define BMPDITHER_FORMAT_AUTO 0 /* output: by the output name's extension; BMP otherwise */
#define BMPDITHER_FORMAT_BMP 1
#define BMPDITHER_FORMAT_PNG 2
#define BMPDITHER_FORMAT_PNM 3  /* the netpbm formats: P1 to P7 read, PBM (P4) written */
#define BMPDITHER_FORMAT_PBM BMPDITHER_FORMAT_PNM /* its name in 1.0 */
#define BMPDITHER_FORMAT_TIFF 4 /* written as 1-bit CCITT G4; gray levels and colours Deflate */
#define BMPDITHER_FORMAT_JPEG 5 /* read only */
#define BMPDITHER_FORMAT_ESCPOS 6 /* written only: raster commands for receipt printers */
#define BMPDITHER_FORMAT_RAW 7  /* written only: the packed indices, no header (what panel drivers take) */
#define BMPDITHER_FORMAT_C 8    /* written only: a C header holding the packed indices and the palette */

/* The paper that transparent pixels show. */
#define BMPDITHER_BACKGROUND_WHITE 0
#define BMPDITHER_BACKGROUND_BLACK 1

/* Which file a failure concerns. */
#define BMPDITHER_SUBJECT_NONE 0
#define BMPDITHER_SUBJECT_INPUT 1
#define BMPDITHER_SUBJECT_OUTPUT 2

/* How a picture goes onto the size asked for (resize_width and resize_height both given). */
#define BMPDITHER_FIT_AUTO 0    /* contain, or the device's fit */
#define BMPDITHER_FIT_CONTAIN 1 /* the whole picture, as large as fits; the rest padding */
#define BMPDITHER_FIT_COVER 2   /* the size filled; what sticks out cut off */
#define BMPDITHER_FIT_FILL 3    /* stretched to the size */
#define BMPDITHER_FIT_NONE 4    /* not scaled: cut or padded to the size */

/* Where the picture sits on the size for contain's padding and cover's and none's cut. */
#define BMPDITHER_GRAVITY_CENTER 0
#define BMPDITHER_GRAVITY_TOP 1
#define BMPDITHER_GRAVITY_BOTTOM 2
#define BMPDITHER_GRAVITY_LEFT 3
#define BMPDITHER_GRAVITY_RIGHT 4
#define BMPDITHER_GRAVITY_TOP_LEFT 5
#define BMPDITHER_GRAVITY_TOP_RIGHT 6
#define BMPDITHER_GRAVITY_BOTTOM_LEFT 7
#define BMPDITHER_GRAVITY_BOTTOM_RIGHT 8
#define BMPDITHER_GRAVITY_ATTENTION 9 /* where the picture has the most detail (edges, saturation, skin
                                         tones) when it is cut; in the middle when it is padded */

/* The resampling filters, in linear light. */
#define BMPDITHER_FILTER_LANCZOS 0  /* Lanczos-3: the default */
#define BMPDITHER_FILTER_MITCHELL 1 /* Mitchell-Netravali (B = C = 1/3): softer, no ringing */
#define BMPDITHER_FILTER_BOX 2      /* the mean of the area each pixel covers */
#define BMPDITHER_FILTER_NEAREST 3  /* the nearest pixel: pixel art stays sharp */

/* The padding's colour: 0 is white. */
/* What a set bit means in the raw and C header forms of black and white and of two planes. */
#define BMPDITHER_SET_BITS_INK 0   /* ink: black (and a plane's ink) is 1, paper 0 (the default) */
#define BMPDITHER_SET_BITS_PAPER 1 /* paper: white is 1, black (and a plane's ink) 0 */
/* ESC/POS: no lines fed after the picture (feed's 0 stands for the default, 4). */
#define BMPDITHER_FEED_NONE (-1)
#define BMPDITHER_PAD_RGB(r, g, b) (0x1000000u | ((uint32_t)(r) << 16) | ((uint32_t)(g) << 8) | (uint32_t)(b))
/* Where the nearest colour of a palette is chosen. Colour diffusion and the pattern dither
   measure their errors in linear light, and choosing there too leaves the least of them. */
#define BMPDITHER_MATCH_LINEAR 0 /* the default: linear-light red, green and blue */
#define BMPDITHER_MATCH_OKLAB 1  /* Oklab: distances as the eye sees them */
#define BMPDITHER_MATCH_SRGB 2   /* the sRGB values as they are */

/* How a palette's colours that its inks cannot mix are treated. */
#define BMPDITHER_GAMUT_MAP 0  /* the default: moved into the inks' gamut, lightness and hue kept */
#define BMPDITHER_GAMUT_CLIP 1 /* each channel clamped to 0..1 only */

/* The tone chosen from the picture. */
#define BMPDITHER_TONE_GIVEN 0 /* the default: the tone fields as they are */
#define BMPDITHER_TONE_AUTO 1  /* normalize, and a gamma that puts the picture's median at mid-gray */

/* The strength that stands for none of the error (0: the field's zero is the default, all of it). */
#define BMPDITHER_STRENGTH_NONE (-1.0)

/* What bmpdither_pixels() writes for each pixel. */
#define BMPDITHER_FORM_LEVELS 0  /* a byte: 0 black and 255 white, each gray level's gray, a colour's index */
#define BMPDITHER_FORM_INDICES 1 /* a byte: the level's number (0 black up) or the colour's index */
#define BMPDITHER_FORM_PACKED 2  /* the indices packed into the fewest of 1, 2, 4 and 8 bits (2 levels or
                                    colours: 1; up to 4: 2; up to 16: 4; else 8), the first pixel in the
                                    high bits of its byte, each row padded to a whole byte */

/* Raw pixel layouts for bmpdither_pixels(). */
#define BMPDITHER_PIXELS_GRAY8 0
#define BMPDITHER_PIXELS_RGB24 1
#define BMPDITHER_PIXELS_BGR24 2
#define BMPDITHER_PIXELS_RGBA32 3
#define BMPDITHER_PIXELS_BGRA32 4

/*
 * Options. bmpdither_options_init() fills them with the defaults and sets `size` to the
 * caller's sizeof, so that the library reads only the fields the caller's header has: a
 * program built against an older header keeps working with a newer library, and one built
 * against a newer header gets BMPDITHER_E_BAD_OPTION from an older library only when it sets
 * a field that library does not know. All zero is the default for every field but size: the
 * module's exact behaviour.
 *
 * Fields are only ever appended, each past the end of every released record (the reserved
 * field fills what 1.0 left), so that a new field never lies inside an older record's size.
 */
typedef struct bmpdither_options {
    size_t size;         /* the caller's sizeof(bmpdither_options); set by bmpdither_options_init */
    uint64_t max_pixels; /* 0: the default limits (4,294,967,296 pixels, a compressed picture at
                            most max(16,777,216, 1024 x its data bytes), and no input costing more
                            memory to read than max(256 MiB, 1024 x its size)); else this many
                            pixels for every picture, and 16 bytes of memory for each */
    int method;          /* BMPDITHER_METHOD_* */
    int gray;            /* BMPDITHER_GRAY_* */
    int palette;         /* BMPDITHER_PALETTE_* */
    int invert;          /* non-zero: black and white swapped */
    int serpentine;      /* non-zero: error diffusion rows alternate direction */
    int depth;           /* 1: one bit per pixel; 8: 8-bit, 0 and 255 over a gray palette (BMP)
                            or gray levels (PNG); 0: the format's own, 8 for BMP, else 1 */
    int format;          /* output format, BMPDITHER_FORMAT_* */
    int background;      /* BMPDITHER_BACKGROUND_* */
    unsigned threads;    /* most threads for one picture (reader and writer beside the halftoner,
                            error diffusion's rows, a large JPEG's decoders, a large PNG's read
                            ahead); 0: the CPUs the process may run on. The result does not
                            depend on it */
    /* end of the 1.0 fields */
    unsigned reserved;   /* never read; 0 */
    unsigned dpi;        /* the output's resolution, in dots per inch (1 to 1,000,000), written in
                            every format that holds one (BMP, PNG, TIFF); 0: the input's own, as
                            its file gives it (BMP pels per metre, PNG pHYs, TIFF resolution tags,
                            JPEG JFIF density or EXIF), else 72 dpi in BMP and TIFF and none in PNG;
                            after the stages below, the input's own scaled as its pixels were */
    /* The picture stages, between the gray conversion and the halftone, in this order: crop,
       fit or resize, rotation, tone (normalize, sharpen, brightness and contrast, gamma, dot
       gain). Each is off at its default, 0. */
    uint32_t resize_width;  /* the size the picture is fitted to, in pixels (at most 1,048,576 a */
    uint32_t resize_height; /* side); a side of 0 follows the other's scale; both 0: no resizing */
    int fit;                /* BMPDITHER_FIT_*: with both sides given, how the picture goes onto them */
    int gravity;            /* BMPDITHER_GRAVITY_*: where it sits when padded or cut */
    uint32_t pad;           /* the padding's colour: 0 white, else BMPDITHER_PAD_RGB(r, g, b) */
    int filter;             /* BMPDITHER_FILTER_*: the resampling filter */
    uint32_t crop_x;        /* crop_width and crop_height not 0: that rectangle of the picture */
    uint32_t crop_y;        /* first (clipped to the picture), from (crop_x, crop_y) at its */
    uint32_t crop_width;    /* top left */
    uint32_t crop_height;
    int rotate;             /* 90, 180 or 270: turned clockwise after fitting; 0: none */
    int normalize;          /* non-zero: the 0.5 % and 99.5 % points stretched to black and white */
    double sharpen;         /* an unsharp mask (Gaussian of 1 pixel) of this amount, 0 to 10 */
    double brightness;      /* percent, -100 to 100, and contrast, percent, -100 to 100: as */
    double contrast;        /* ImageMagick's -brightness-contrast */
    double gamma;           /* out = in ^ (1 / gamma), 0.01 to 100 (above 1 brightens the midtones);
                               0 or 1: none */
    double dot_gain;        /* compensation of dots that spread by this many percent at 50 % gray
                               (0 to 25) */
    int device;             /* 0: none; else a device's number (bmpdither_choice_from_name("device",
                               "thermal-58mm")), which sets the size, fit, rotation, resolution
                               and tone (gamma: 1.2 for thermal printers) its row gives where
                               those fields are 0, and its gray levels or palette where neither
                               levels nor colours is given */
    /* Gray levels and colours. Outputs of more than black and white are written in the smallest
       form that holds them exactly: PNG gray or indexed, BMP indexed, TIFF gray or palette
       (Deflate) at 1, 2, 4 or 8 bits, PNM P5 or P6, raw and C header packed; depth, when set,
       must hold them. */
    unsigned levels;     /* gray levels, 2 to 256: level k is the gray round(255 k / (levels - 1));
                            0: 2, black and white */
    const uint8_t* colours; /* a palette in place of gray levels: colour_count colours of 3 bytes
                            (red, green, blue) in the order the output numbers them; NULL: none */
    const uint8_t* measured_colours; /* NULL, or the colours the device shows for those (e-paper
                            inks are darker than their names): matching and error use these, the
                            output the colours above */
    unsigned colour_count; /* 2 to 256 */
    int match;           /* BMPDITHER_MATCH_*: where a palette's nearest colour is chosen */
    double strength;     /* the share of the error that error diffusion passes on, or for ordered
                            methods the spread of the map, 0 to 1 (0 here stands for 1, the
                            default; BMPDITHER_STRENGTH_NONE asks for none) */
    int pixel_form;      /* BMPDITHER_FORM_*: what bmpdither_pixels() writes */
    int planes;          /* non-zero: a palette of black, white and one colour (bwr, bwy) is written
                            in the raw and C header formats as two 1-bit planes, black then colour,
                            a set bit for the ink */
    int strict;          /* non-zero: a picture whose damage the reader would repair (a JPEG's
                            extraneous bytes, a bad Huffman code) is refused; else it is read, and
                            the error record's reason holds the reader's warning on success */
    int gamut;           /* BMPDITHER_GAMUT_*: a palette's colours outside its inks' gamut */
    int tone;            /* BMPDITHER_TONE_*: auto picks the stretch and gamma from the histogram */
    int set_bits;        /* BMPDITHER_SET_BITS_*: the raw and C header forms of black and white
                            (at any depth: black's value is 1 for ink, 0 for paper) and of two
                            planes; a palette's or gray levels' indices are their own */
    int feed;            /* ESC/POS: lines fed after the picture (ESC d n), 1 to 255; 0: 4, enough to
                            clear the tear bar; BMPDITHER_FEED_NONE: none */
    int cut;             /* ESC/POS: non-zero: a paper cut (GS V 66 0) after the feed */
    /* Sizes and crops as lengths, in millimetres: a side or part above 0 here stands in place of
       its pixels (which stay 0), turned into pixels at dpi (set, or the device's) or else at the
       picture's own resolution; a picture with none is refused (BMPDITHER_E_BAD_OPTION). The
       output is written at that resolution, so that it prints at the lengths asked. */
    double resize_width_mm;
    double resize_height_mm;
    double crop_x_mm;
    double crop_y_mm;
    double crop_width_mm;
    double crop_height_mm;
    int verbose;         /* non-zero: on success the error record's reason holds, after the warning
                            (or "") and a newline, one line for each choice the engine made on
                            the picture's behalf (--tone auto: the stretch and gamma) */
} bmpdither_options;

/*
 * A picture format, as bmpdither_format_info() describes it. The strings are the library's and
 * live as long as it is loaded. Fields are only ever appended.
 */
typedef struct bmpdither_format {
    int id;                       /* BMPDITHER_FORMAT_* */
    const char* key;              /* its name as an option value, lower case: "tiff" */
    const char* name;             /* its name in messages: "TIFF" */
    const char* aliases;          /* other names it is chosen by, space-separated: "tif" */
    const char* extensions;       /* of its files, space-separated: ".tif .tiff" */
    const char* output_extensions; /* those its written files take, the first for new names ("" when
                                      never written) */
    const char* description;      /* a line for lists */
    int can_read;                 /* non-zero: this build reads it */
    int can_write;                /* non-zero: this build writes it */
    unsigned depths;              /* the depths written, as bits: (depths >> d) & 1 for d bits per pixel */
    int default_depth;            /* the depth written when the options' depth is 0 */
    int kept_as;                  /* the format its pictures are written in to keep their family (the
                                     tool's -o DIR): itself, or a lossless stand-in (JPEG: PNG) */
    unsigned palette_depths;      /* the depths written for more than two levels or colours, as bits */
} bmpdither_format;

/* A failure: its code, which file it concerns, the system's code and the reason, as the tool
   prints it. */
typedef struct bmpdither_error {
    int code;
    int subject;       /* BMPDITHER_SUBJECT_* */
    long system_error; /* when a system call failed: errno, or GetLastError() on Windows; else 0 */
    char reason[256];  /* UTF-8, NUL-terminated; on success "" or a warning: the damage the
                          reader repaired, in its library's words */
} bmpdither_error;

#ifdef __cplusplus
extern "C" {
#endif

/* "1.0.0.1" */
BMPDITHER_API const char* bmpdither_version(void);

/*
 * Fills the first `size` bytes of the options with the defaults (zeros) and sets options->size
 * to `size`. bmpdither_options_init(&o) passes sizeof o.
 */
BMPDITHER_API void bmpdither_options_init_sized(bmpdither_options* options, size_t size);
/* The function of that name, for programs built against 1.0: fills a record of 1.0's size. */
BMPDITHER_API void bmpdither_options_init(bmpdither_options* options);
#define bmpdither_options_init(options) bmpdither_options_init_sized((options), sizeof *(options))

/*
 * Reads the picture at `input` (BMP, and the other formats built in: any, by its first
 * bytes), halftones it and writes it to `output`, which is replaced only by a complete
 * picture. Paths are UTF-8. `options` and `error` may be null.
 */
BMPDITHER_API int bmpdither_file(const char* input, const char* output, const bmpdither_options* options,
                                 bmpdither_error* error);
#if defined(_WIN32)
/* The same with UTF-16 paths. */
BMPDITHER_API int bmpdither_file_w(const wchar_t* input, const wchar_t* output, const bmpdither_options* options,
                                   bmpdither_error* error);
#endif

/*
 * A picture in memory to a picture in memory (BMP unless the options' format says else).
 * On success *output is a block the caller releases with bmpdither_free(); on failure it is
 * NULL and *output_size 0.
 */
BMPDITHER_API int bmpdither_memory(const void* input, size_t input_size, const bmpdither_options* options,
                                   void** output, size_t* output_size, bmpdither_error* error);
/* A picture file to a picture in memory. */
BMPDITHER_API int bmpdither_file_to_memory(const char* input, const bmpdither_options* options, void** output,
                                           size_t* output_size, bmpdither_error* error);
/* A picture in memory to a file (UTF-8 path), replaced only by a complete picture as by
   bmpdither_file; the format is the options', else the output name's. */
BMPDITHER_API int bmpdither_memory_to_file(const void* input, size_t input_size, const char* output,
                                           const bmpdither_options* options, bmpdither_error* error);
BMPDITHER_API void bmpdither_free(void* block);

/*
 * Raw pixels to a plane of 0 (black) and 255 (white), one byte per pixel (or, with levels or
 * colours and the options' pixel_form, as BMPDITHER_FORM_* says): `pixels` holds
 * `height` rows of `width` pixels of the given layout, `stride` bytes from one row's start to
 * the next (negative for rows stored bottom first, 0 for one row repeated, as a broadcast view
 * gives it; rows may not otherwise overlap); `output` receives `height` rows,
 * `output_stride` bytes apart. Rows count from the first one given: the pattern starts there.
 * Alpha is composited over the options' background.
 */
BMPDITHER_API int bmpdither_pixels(const void* pixels, int layout, uint32_t width, uint32_t height, ptrdiff_t stride,
                                   const bmpdither_options* options, uint8_t* output, ptrdiff_t output_stride,
                                   bmpdither_error* error);

/*
 * A colour list, as the tool's --colors takes it: a preset's name ("acep7"; the "colours" choice
 * list names them), or a comma list of 2 to 256 colours, each "#rrggbb" (the # may be left out)
 * or "MEASURED=NATIVE", the colour the device shows and the one the output holds. Fills
 * `colours` and `measured` (room for 256 x 3 bytes each, red, green, blue) and *count, and returns
 * BMPDITHER_OK; else BMPDITHER_E_BAD_OPTION with the reason, which names the bad part.
 */
BMPDITHER_API int bmpdither_parse_colours(const char* colour_list, uint8_t* colours, uint8_t* measured, unsigned* count,
                                          bmpdither_error* error);

/*
 * Whether bmpdither_pixels() takes a picture of `width` x `height` pixels under `options`
 * (NULL: the defaults): BMPDITHER_OK, or the code and reason (in `error`) it would refuse the
 * size with, BMPDITHER_E_TOO_LARGE beyond the limits. Nothing is read or allocated: a caller
 * asks before it makes or copies the pixels.
 */
BMPDITHER_API int bmpdither_check_pixels(uint32_t width, uint32_t height, const bmpdither_options* options,
                                         bmpdither_error* error);

/* A sentence for a result code. */
BMPDITHER_API const char* bmpdither_strerror(int code);

/*
 * The options that take one of a list of names: "method", "gray", "palette", "background",
 * "format", "fit", "gravity", "filter", "device", "match", "pixel_form", and "colours" (the
 * palette presets, for bmpdither_parse_colours). Each list is numbered from 0 without gaps, as
 * the BMPDITHER_* numbers of the option are (the devices: 0 none, then the built-in table). A
 * name's number (any case, aliases too: "Atkinson", "color", "tif"), or -1; a number's
 * name and description, or NULL past the end of the list (or for an unknown option).
 */
BMPDITHER_API int bmpdither_choice_from_name(const char* option, const char* name);
BMPDITHER_API const char* bmpdither_choice_name(const char* option, int value);
BMPDITHER_API const char* bmpdither_choice_description(const char* option, int value);

/* The methods: how many, each one's name ("atkinson") and description, a name's number (-1). */
BMPDITHER_API int bmpdither_method_count(void);
BMPDITHER_API const char* bmpdither_method_name(int method);
BMPDITHER_API const char* bmpdither_method_description(int method);
BMPDITHER_API int bmpdither_method_from_name(const char* name);
/* 1 for an error diffusion (which `serpentine` changes), 0 for an ordered method, -1 for none. */
BMPDITHER_API int bmpdither_method_is_diffusion(int method);

/*
 * The formats, numbered from 1 (BMPDITHER_FORMAT_BMP) without gaps. bmpdither_format_info(f,
 * &info) fills a bmpdither_format (it is a macro that passes sizeof info; the library writes no
 * more) and returns BMPDITHER_OK, or BMPDITHER_E_BAD_OPTION past the last format. Every format
 * the library knows is described, including those this build neither reads nor writes.
 */
BMPDITHER_API int bmpdither_format_info_sized(int format, bmpdither_format* info, size_t size);
#define bmpdither_format_info(format, info) bmpdither_format_info_sized((format), (info), sizeof *(info))
/* A format's number by its key, name or an alias in any case ("PNG", "tif"), or -1. */
BMPDITHER_API int bmpdither_format_from_name(const char* name);
/* A format's number by an extension or a file name in any case (".TIF", "tif", "scans/a.tif"),
   or -1. */
BMPDITHER_API int bmpdither_format_from_extension(const char* name);
/* The format whose signature a file's first bytes show (16 bytes are enough), or -1. */
BMPDITHER_API int bmpdither_format_of(const void* head, size_t size);
/*
 * The format bmpdither_file() writes to `output` (UTF-8) with these options: the options'
 * format, else the one the name's extension names, else BMP. -1 when that call would refuse
 * the choice (an extension of a format this build does not write, a depth the format does not
 * hold), with the reason in `error`.
 */
BMPDITHER_API int bmpdither_output_format(const char* output, const bmpdither_options* options,
                                          bmpdither_error* error);

/* Whether this build reads or writes a format, and the format's name (bmpdither_format_info()
   tells the same). */
BMPDITHER_API int bmpdither_can_read(int format);
BMPDITHER_API int bmpdither_can_write(int format);
BMPDITHER_API const char* bmpdither_format_name(int format);

/*
 * The options by name, from the library's one table of them: what each is, its range and
 * defaults (bmpdither_option_info), and a setter that takes every option as the tool spells its
 * value (bmpdither_options_set). Fields of bmpdither_option are only ever appended.
 */
#define BMPDITHER_OPTION_FLAG 0    /* on or off: true, false, yes, no, on, off, 1, 0 */
#define BMPDITHER_OPTION_WHOLE 1   /* a whole number from min to max (only those of `values` when given) */
#define BMPDITHER_OPTION_REAL 2    /* a number from min to max */
#define BMPDITHER_OPTION_CHOICE 3  /* a name of the `choices` list (bmpdither_choice_name), any case */
#define BMPDITHER_OPTION_SIZE 4    /* WxH, Wx or xH pixels: resize_width and resize_height */
#define BMPDITHER_OPTION_CROP 5    /* WxH+X+Y pixels: crop_width, crop_height, crop_x and crop_y */
#define BMPDITHER_OPTION_COLOUR 6  /* white, black, #rrggbb or #rgb */
#define BMPDITHER_OPTION_COLOURS 7 /* a palette, as bmpdither_parse_colours takes it: colours,
                                      measured_colours and colour_count */

/* The calls an option means something to, for its `scope`. */
#define BMPDITHER_SCOPE_PIXELS 1u  /* every call, raw pixels too: halftone, levels, colours, tone */
#define BMPDITHER_SCOPE_PICTURE 2u /* calls on whole pictures: crop, size, placement, device, resolution */
#define BMPDITHER_SCOPE_FILE 4u    /* calls that read or write files: format, depth, planes, readers' rules */

/* The front ends, for an option's `lacking`. */
#define BMPDITHER_FRONT_TOOL 1u   /* the bmpdither tool */
#define BMPDITHER_FRONT_PYTHON 2u /* the Python package */
#define BMPDITHER_FRONT_WASM 4u   /* the WebAssembly build and the npm package */

typedef struct bmpdither_option {
    const char* name;           /* "dot-gain": the tool's long option. bmpdither_options_set takes it in
                                   any case, with '_' for '-' or neither (dot_gain, dotGain) */
    const char* aliases;        /* other names it is set by, space-separated: "colours" */
    int short_name;             /* the tool's letter ('m'), or 0 */
    int kind;                   /* BMPDITHER_OPTION_* */
    const char* field;          /* the record's field it sets ("dot_gain"; a size, crop or palette: the
                                   first of its fields) */
    const char* choices;        /* CHOICE: the list's name for bmpdither_choice_name ("method"); else "" */
    double min, max;            /* WHOLE and REAL: the values taken */
    const char* values;         /* WHOLE: the only ones taken, space-separated ("1 2 4 8"), or "" */
    const char* record_default; /* the record's default, the module's behaviour, as text ("" for none) */
    const char* recommended;    /* the default of the tool and the packages (bmpdither_options_recommended) */
    const char* implied;        /* the value when the option is given without one (flags: "true"); NULL when
                                   it needs one */
    const char* value_name;     /* what help shows for its value: "NAME", "WxH" */
    const char* help;           /* one line */
    unsigned lacking;           /* BMPDITHER_FRONT_* bits of the front ends that do not offer it */
    unsigned scope;             /* BMPDITHER_SCOPE_*: the calls it means something to */
    const char* group;          /* what it is about, where front ends group options: "halftone", "tone",
                                   "size", "output", "input" or "run" */
    const char* label;          /* a few words for a control ("gray levels"), or "" where the name says it */
    int control;                /* 1 where the preview page offers it among its controls; 0 where the page
                                   sets it its own way (the tiles are the methods, the downloads choose the
                                   format) or not at all */
} bmpdither_option;

/* The number of options, and the option at 0 to count - 1: BMPDITHER_OK, or BMPDITHER_E_BAD_OPTION
   past the end. bmpdither_option_info(i, &info) passes sizeof info; the library writes no more. */
BMPDITHER_API int bmpdither_option_count(void);
BMPDITHER_API int bmpdither_option_info_sized(int index, bmpdither_option* info, size_t size);
#define bmpdither_option_info(index, info) bmpdither_option_info_sized((index), (info), sizeof *(info))

/*
 * Sets the option `name` (as bmpdither_option's name says) from `value` as the tool takes it:
 * names of choices in any case ("Atkinson", "color", "tif"), sizes "384x", crops "10x10+0+0",
 * colours "#fff", palettes "acep7", numbers in their range. NULL gives the implied value (a
 * flag's true). BMPDITHER_OK, or BMPDITHER_E_BAD_OPTION with a reason
 * that names the option as given, its value and what it takes ("gamma=0: a number from 0.01 to
 * 100"); the record is unchanged then. A palette's colours point at the library's own copy
 * (one for each distinct palette, kept while the library is loaded).
 */
BMPDITHER_API int bmpdither_options_set(bmpdither_options* options, const char* name, const char* value,
                                        bmpdither_error* error);

/* The defaults of the tool and the packages (each option's `recommended`): Floyd-Steinberg on
   luminance in linear light, 8-bit palette pictures by their colours. */
BMPDITHER_API void bmpdither_options_recommended_sized(bmpdither_options* options, size_t size);
#define bmpdither_options_recommended(options) bmpdither_options_recommended_sized((options), sizeof *(options))

/*
 * Applies the row of the device `name` to the options' fields left at 0, as the device field
 * does: the rows of `devices_file` (a UTF-8 path, NULL for none: NAME SIZE FIT ROTATE COLOURS
 * DPI [DESCRIPTION] a line) first, then the built-in ones. `rotation` is a rotation given beside
 * the device (0, 90, 180 or 270, which wins over the device's, 0 too), or -1 for none. Call it
 * after the other options. BMPDITHER_OK, else BMPDITHER_E_BAD_OPTION (or the file's failure)
 * with the reason.
 */
BMPDITHER_API int bmpdither_options_set_device(bmpdither_options* options, const char* name, const char* devices_file,
                                               int rotation, bmpdither_error* error);
/* With `name` NULL, every device as the lines of a devices file: the file's rows (NULL: none)
   first, then the built-in rows it does not replace, kind by kind under a comment naming each;
   else that device in words (what it sets, what stays the caller's), its line last. *text is a
   block the caller releases with bmpdither_free(). */
BMPDITHER_API int bmpdither_devices_text(const char* devices_file, const char* name, char** text,
                                         bmpdither_error* error);

/*
 * Removes the temporary files of the writes in progress in this process. For a program's
 * signal handler before it exits: async-signal-safe, and no other call may be used after it.
 */
BMPDITHER_API void bmpdither_remove_temporaries(void);

#ifdef __cplusplus
}
#endif

#endif /* BMPDITHER_H */
