// The picture formats as one table of rows, BMP included: each format's number, names,
// extensions, signature test, reader and writer, the depths it writes and the metadata it
// keeps. Everything that needs a format's identity asks the table (the C API, and through it
// the tool, Python and the fuzz targets); nothing else lists formats. The rows themselves are
// the engine's (FormatTable.cpp), which knows the formats built in; a format that is not has
// its row all the same, without a reader or writer, so that it is still recognised and named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <memory>

#include "ByteSource.h"
#include "GrayPlane.h"
#include "NativePath.h"
#include "RowReader.h"
#include "RowWriter.h"
#include "Status.h"

namespace tbd {

// The formats' numbers, the C API's BMPDITHER_FORMAT_*: only ever appended.
enum class EFormat { Auto = 0, Bmp = 1, Png = 2, Pnm = 3, Tiff = 4, Jpeg = 5, EscPos = 6, Raw = 7, C = 8 };

// What a writer keeps of the input besides the pixels, as bits.
enum EMetadata : unsigned {
    kKeepsNothing = 0,
    kKeepsBmpHeaders = 1u << 0,  // a BMP input's headers: resolution, orientation, reserved fields
};

// A format's entry points. They stay behind the table: callers find a row and call these,
// never a format's functions by name.
struct SFormatCodec {
    // Opens a picture as rows (null: not built in).
    CStatus (*read)(CByteSource& src, const SReadOptions& options, std::unique_ptr<CRowReader>& out);
    // The writer of the halftoned rows, at one of the row's depths, as the end of the chain of
    // stages (null: not written, or not built in).
    OpenWriterFn write;
};

struct SPictureFormat {
    EFormat id;
    const char* key;               // "tiff": its name as an option's value
    const char* name;              // "TIFF": in messages and lists
    const char* aliases;           // other names it is chosen by, space-separated, lower case: "tif"
    const char* extensions;        // of its files, space-separated, lower case: ".tif .tiff"
    const char* outputExtensions;  // those the writer's files take, the first for new names
    const char* description;       // a line for lists
    bool (*recognises)(const uint8_t* head, size_t n);  // by the first kSignatureBytes bytes
    SFormatCodec codec;
    unsigned depths;        // depths written, as bits: (depths >> d) & 1 for d bits per pixel
    int defaultDepth;       // the depth written when the options leave it to the format
    EFormat keptAs;         // the format its pictures are written in to keep their family:
                            // itself, or a lossless stand-in for one that is never written
    unsigned keeps;         // EMetadata bits
    unsigned paletteDepths; // depths written for gray levels and colours, as bits (0: none)
    bool writesPlanes;      // a two-ink palette as two 1-bit planes
};

// The bytes a signature test needs at most.
constexpr size_t kSignatureBytes = 16;

struct SFormatTable {
    const SPictureFormat* rows = nullptr;
    size_t count = 0;

    const SPictureFormat* begin() const { return rows; }
    const SPictureFormat* end() const { return rows + count; }
};

bool CanRead(const SPictureFormat& f);
bool CanWrite(const SPictureFormat& f);
bool WritesDepth(const SPictureFormat& f, int depth);

// Lookups; null when no row answers.
const SPictureFormat* FormatById(const SFormatTable& table, EFormat id);
// Its key, name or an alias, in any case ("TIFF", "tif").
const SPictureFormat* FormatByName(const SFormatTable& table, const char* name);
// An extension with or without its dot, in any case (".TIF", "tif"), among every format's.
const SPictureFormat* FormatByExtension(const SFormatTable& table, const char* extension);
// The format whose signature the first bytes show.
const SPictureFormat* FormatOfBytes(const SFormatTable& table, const uint8_t* head, size_t n);

// The extension of a path's last name, lower case with its dot (".tif"); "" when it has none
// (a name without a dot, or one that starts with its only dot).
std::string ExtensionOf(const NativePath& path);
bool HasExtension(const char* list, const std::string& extension);

// "BMP, PNG, PBM or TIFF": the names of the formats for which `pick` is true.
std::string FormatNames(const SFormatTable& table, bool (*pick)(const SPictureFormat&));
// ".bmp, .png, .pbm or .tif": the first output extension of each format written.
std::string WrittenExtensions(const SFormatTable& table);

// The format and depth a job writes: the options' format, else the one the output's name
// takes (an extension of a format that cannot be written is refused, an unknown one or none
// is BMP), checked against what this build writes and at which depths. With a palette of
// `paletteCount` gray levels or colours (0: black and white), the depth is one of the
// format's palette depths that holds them, the smallest unless one is asked for.
CStatus ChooseOutputFormat(const SFormatTable& table, EFormat asked, int askedDepth, const NativePath* outputName,
                           const SPictureFormat*& out, int& depth, uint32_t paletteCount = 0);

}  // namespace tbd
