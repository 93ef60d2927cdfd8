/*
 * TarvoskBMPDithering - turns a BMP picture into a black-and-white ordered-dither halftone.
 *
 * One call does the whole job: read a BMP file, reduce it to gray, dither it against the
 * 8x8 Bayer matrix and write an 8-bit BMP with a 256-level gray palette whose pixels are
 * only 0 (black) or 255 (white).
 *
 * Usable from C and C++.
 */
#ifndef TARVOSKBMPDITHERING_H
#define TARVOSKBMPDITHERING_H

#include <stdint.h>

#define TARVOSKBMPDITHERING_VERSION_MAJOR 1
#define TARVOSKBMPDITHERING_VERSION_MINOR 0
#define TARVOSKBMPDITHERING_VERSION_PATCH 0
#define TARVOSKBMPDITHERING_VERSION_BUILD 1
#define TARVOSKBMPDITHERING_VERSION_STRING "1.0.0.1"

/* Path characters: UTF-16 code units. On Windows this is wchar_t; elsewhere a C++ host passes
 * char16_t strings (u"...") and a C host passes arrays of 16-bit code units. */
#if defined(_WIN32)
#include <wchar.h>
typedef wchar_t BMPDitherPathChar;
#elif defined(__cplusplus)
typedef char16_t BMPDitherPathChar;
#else
typedef uint_least16_t BMPDitherPathChar;
#endif

#if defined(_WIN32)
#if defined(TARVOSKBMPDITHERING_BUILDING)
#define TARVOSKBMPDITHERING_API __declspec(dllexport)
#else
#define TARVOSKBMPDITHERING_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TARVOSKBMPDITHERING_API __attribute__((visibility("default")))
#else
#define TARVOSKBMPDITHERING_API
#endif

/* The calling convention of BMPDitherDLL: the C one (cdecl), as it is exported on every
 * platform, 32-bit Windows included. A host that declares or loads the function itself
 * (GetProcAddress) must use it too: it is not stdcall (WINAPI). */
#if defined(_WIN32) && !defined(_WIN64)
#define TARVOSKBMPDITHERING_CALL __cdecl
#else
#define TARVOSKBMPDITHERING_CALL
#endif

/* A path literal of BMPDitherPathChar: L"..." on Windows, u"..." elsewhere (C++11, C11). */
#if defined(_WIN32)
#define BMPDITHER_PATH(literal) L##literal
#else
#define BMPDITHER_PATH(literal) u##literal
#endif

/* Result codes of BMPDitherDLL. */
#define BMPDITHER_OK 999             /* the output file was written completely */
#define BMPDITHER_E_INVALID_PATH 1   /* a path is null, empty or not valid UTF-16 */
#define BMPDITHER_E_OPEN_INPUT 2     /* the input file cannot be opened or read */
#define BMPDITHER_E_BAD_PICTURE 3    /* the input is not a BMP file, or it is damaged or truncated */
#define BMPDITHER_E_NOT_BMP BMPDITHER_E_BAD_PICTURE /* its name in 1.0 */
#define BMPDITHER_E_UNSUPPORTED 4    /* a valid BMP variant that this library does not decode */
#define BMPDITHER_E_TOO_LARGE 5      /* the picture exceeds the size limits (see README) */
#define BMPDITHER_E_WRITE_OUTPUT 6   /* the output cannot be created or written completely */
#define BMPDITHER_E_OUT_OF_MEMORY 7  /* memory for the picture could not be allocated */
#define BMPDITHER_E_INTERNAL 8       /* an unexpected internal failure */

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Reads the BMP file inputPath, dithers it and writes the result to outputPath.
 * Both paths are NUL-terminated UTF-16 strings. Returns BMPDITHER_OK (999) only when the
 * output was written completely; otherwise one of the BMPDITHER_E_* codes, and the output
 * path is left as it was. The same path may be given for both. Safe to call from several
 * threads at once for different files.
 */
TARVOSKBMPDITHERING_API int32_t TARVOSKBMPDITHERING_CALL BMPDitherDLL(const BMPDitherPathChar* inputPath,
                                                                      const BMPDitherPathChar* outputPath);

#ifdef __cplusplus
}
#endif

#endif /* TARVOSKBMPDITHERING_H */
