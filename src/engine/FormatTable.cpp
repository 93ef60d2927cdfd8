// The rows of the format table. A format whose library this build lacks keeps its row, without
// a reader or writer: it is still recognised, named and refused with a reason. A new format is
// a row here and a reader and writer pair in src/formats.
#include "FormatTable.h"

#include "BmpCodec.h"
#include "BmpReader.h"
#include "EscPos.h"
#include "FormatCodecs.h"
#include "bmpdither.h"

namespace tbd {
namespace {

constexpr unsigned kDepth1 = 1u << 1;
constexpr unsigned kDepth2 = 1u << 2;
constexpr unsigned kDepth4 = 1u << 4;
constexpr unsigned kDepth8 = 1u << 8;
constexpr unsigned kEveryDepth = kDepth1 | kDepth2 | kDepth4 | kDepth8;

constexpr SPictureFormat kFormats[] = {
    {EFormat::Bmp, "bmp", "BMP", "dib", ".bmp .dib", ".bmp .dib",
     "Windows bitmap: every common variant read; 8-bit over a 256-gray ramp or 1-bit written, gray levels and "
     "colours indexed at 1, 4 or 8 bits",
     LooksLikeBmp, {OpenBmpRows, OpenBmpWriter}, kDepth1 | kDepth8, 8, EFormat::Bmp, kKeepsBmpHeaders,
     kDepth1 | kDepth4 | kDepth8, false},
    {EFormat::Png, "png", "PNG", "", ".png", ".png",
     "PNG: every colour type and depth read; 1-bit or 8-bit gray written, gray levels and colours as gray or "
     "indexed at 1, 2, 4 or 8 bits",
     LooksLikePng,
#if defined(TBD_HAVE_PNG)
     {OpenPngRows, OpenPngWriter},
#else
     {nullptr, nullptr},
#endif
     kDepth1 | kDepth8, 1, EFormat::Png, kKeepsNothing, kEveryDepth, false},
    {EFormat::Pnm, "pbm", "PNM", "pnm pgm ppm pam netpbm", ".pbm .pgm .ppm .pnm .pam", ".pbm .pnm .pgm .ppm .pam",
     "Netpbm: PBM, PGM, PPM and PAM (P1 to P7) read; PBM (P4) written, PGM (P5) for gray levels or a .pgm name, "
     "PPM (P6) for colours or a .ppm name, PAM (P7) for a .pam name",
     LooksLikePnm, {OpenPnmRows, OpenPnmWriter}, kDepth1 | kDepth8, 1, EFormat::Pnm, kKeepsNothing, kDepth8, false},
    {EFormat::Tiff, "tiff", "TIFF", "tif", ".tif .tiff", ".tif .tiff",
     "TIFF: strips and tiles, every common compression read; 1-bit CCITT Group 4 written, gray levels and colours as "
     "gray or palette at 1, 2, 4 or 8 bits (Deflate)",
     LooksLikeTiff,
#if defined(TBD_HAVE_TIFF)
     {OpenTiffRows, OpenTiffWriter},
#else
     {nullptr, nullptr},
#endif
     kDepth1, 1, EFormat::Tiff, kKeepsNothing, kEveryDepth, false},
    {EFormat::Jpeg, "jpeg", "JPEG", "jpg", ".jpg .jpeg .jpe .jfif", "",
     "JPEG: baseline and progressive read, EXIF orientation applied; never written (its losses would blur the dots)",
     LooksLikeJpeg,
#if defined(TBD_HAVE_JPEG)
     {OpenJpegRows, nullptr},
#else
     {nullptr, nullptr},
#endif
     0, 0, EFormat::Png, kKeepsNothing, 0, false},
    {EFormat::EscPos, "escpos", "ESC/POS", "esc/pos pos", ".bin .prn", ".bin .prn",
     "ESC/POS raster commands (GS v 0) for receipt printers: 1-bit written, to be sent to the printer as they are",
     LooksLikeEscPos, {nullptr, OpenEscPosWriter}, kDepth1, 1, EFormat::EscPos, kKeepsNothing, 0, false},
    {EFormat::Raw, "raw", "raw", "packed", ".raw", ".raw",
     "raw packed indices for panel drivers: 1, 2, 4 or 8 bits a pixel, rows padded to a byte, no header; never read",
     nullptr, {nullptr, OpenRawWriter}, kEveryDepth, 1, EFormat::Raw, kKeepsNothing, kEveryDepth, true},
    {EFormat::C, "c", "C", "h header", ".h", ".h",
     "a C header of the packed indices, size and palette, named after the file, for microcontroller sketches; "
     "never read",
     nullptr, {nullptr, OpenCHeaderWriter}, kEveryDepth, 1, EFormat::C, kKeepsNothing, kEveryDepth, true},
};

constexpr SFormatTable kTable = {kFormats, sizeof kFormats / sizeof kFormats[0]};

// Rows in the order of their numbers, from 1 without gaps: a format's number is its place.
constexpr bool NumberedInOrder() {
    for (size_t i = 0; i < kTable.count; ++i)
        if (static_cast<size_t>(kFormats[i].id) != i + 1) return false;
    return true;
}
static_assert(NumberedInOrder(), "the rows are numbered 1, 2, 3, ... in order");

// The C API's numbers are the table's.
static_assert(static_cast<int>(EFormat::Auto) == BMPDITHER_FORMAT_AUTO && static_cast<int>(EFormat::Bmp) == BMPDITHER_FORMAT_BMP &&
                  static_cast<int>(EFormat::Png) == BMPDITHER_FORMAT_PNG && static_cast<int>(EFormat::Pnm) == BMPDITHER_FORMAT_PNM &&
                  static_cast<int>(EFormat::Tiff) == BMPDITHER_FORMAT_TIFF && static_cast<int>(EFormat::Jpeg) == BMPDITHER_FORMAT_JPEG &&
                  static_cast<int>(EFormat::EscPos) == BMPDITHER_FORMAT_ESCPOS &&
                  static_cast<int>(EFormat::Raw) == BMPDITHER_FORMAT_RAW && static_cast<int>(EFormat::C) == BMPDITHER_FORMAT_C,
              "format numbers");

}  // namespace

const SFormatTable& EngineFormats() { return kTable; }

}  // namespace tbd
