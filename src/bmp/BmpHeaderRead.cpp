// BMP header versions, and what this reader accepts of each:
//
// - OS/2 1.x BITMAPCOREHEADER (12 bytes): 16-bit unsigned width and height, planes, bit count;
//   no compression; palette entries of 3 bytes. Some writers store fewer than 2^bitcount
//   entries; the palette then ends where the pixels begin (bfOffBits).
// - Windows 3.x BITMAPINFOHEADER (40 bytes): signed 32-bit width and height (a negative height
//   means rows stored top-down), compression (RGB, RLE8, RLE4, BITFIELDS), palette of
//   biClrUsed 4-byte entries (0 meaning 2^bitcount). With BITFIELDS the three colour masks
//   follow the header (ALPHABITFIELDS, a Windows CE addition: four masks).
// - The 52- and 56-byte variants carry the RGB (52) or RGBA (56) masks inside the header.
// - OS/2 2.x BITMAPINFOHEADER2 (16 to 64 bytes, even): the 40-byte layout, cut short or extended;
//   missing fields are 0. Its compression 3 is Huffman 1D and 4 is RLE24, both refused.
//   A 40-byte OS/2 2.x header cannot be told from a Windows one and is read as Windows.
// - Windows 95 BITMAPV4HEADER (108 bytes) and Windows 98 BITMAPV5HEADER (124 bytes): masks
//   inside the header, then colour-space fields and, in V5, a colour profile. Colour-space
//   and profile fields are never followed.
//
// Refused: embedded JPEG or PNG, CMYK, 64-bit pixels, Huffman, RLE24, unknown compression,
// OS/2 bitmap arrays, icons and pointers.

#include "BmpHeader.h"

#include "ByteOrder.h"

namespace tbd {
namespace {

constexpr uint32_t kMaxInfoHeaderBytes = kV5HeaderSize;

CStatus BadPicture(const char* why) { return CStatus::Fail(EStatus::BadPicture, why); }
CStatus ReadError() { return CStatus::Fail(EStatus::OpenInput, "cannot read the input"); }

bool IsOs2Signature(uint16_t t) {
    // "BA" bitmap array, "CI" colour icon, "CP" colour pointer, "IC" icon, "PT" pointer
    return t == 0x4142 || t == 0x4943 || t == 0x5043 || t == 0x4349 || t == 0x5450;
}

CStatus HeaderKind(uint32_t size, EHeaderKind& kind) {
    if (size == kCoreHeaderSize) {
        kind = EHeaderKind::Core;
    } else if (size == 40 || size == 52 || size == 56 || size == kV4HeaderSize ||
               size == kV5HeaderSize) {
        kind = EHeaderKind::Windows;
    } else if (size >= 16 && size <= 64 && size % 2 == 0) {  // cut at a field boundary
        kind = EHeaderKind::Os2V2;
    } else {
        return BadPicture("unknown info header size");
    }
    return CStatus::Success();
}

// Windows headers with (alpha) bitfield compression carry colour masks: inside the larger
// headers, after the 40-byte one.
bool HasMasks(const SBmpHeader& h) {
    return h.kind == EHeaderKind::Windows &&
           (h.info.biCompression == kBiBitfields || h.info.biCompression == kBiAlphaBitfields);
}

}  // namespace

CStatus ReadBmpHeader(CByteSource& src, SBmpHeader& out) {
    const uint64_t fileSize = src.Size();
    uint8_t fh[kFileHeaderSize + 4];
    if (fileSize < 2) return BadPicture("file too short for a BMP header");
    if (!src.ReadAt(0, fh, 2)) return ReadError();
    const uint16_t type = ReadLE16(fh);
    if (type != kBmpSignature) {
        if (IsOs2Signature(type))
            return CStatus::Fail(EStatus::Unsupported, "OS/2 bitmap arrays, icons and pointers are not supported");
        return BadPicture("no BM signature");
    }
    if (fileSize < sizeof fh) return BadPicture("file too short for a BMP header");
    if (!src.ReadAt(0, fh, sizeof fh)) return ReadError();

    SBmpHeader h;
    h.fileSize = fileSize;
    h.file.bfType = type;
    h.file.bfSize = ReadLE32(fh + 2);
    h.file.bfReserved1 = ReadLE16(fh + 6);
    h.file.bfReserved2 = ReadLE16(fh + 8);
    h.file.bfOffBits = ReadLE32(fh + 10);
    const uint32_t headerSize = ReadLE32(fh + 14);
    CStatus st = HeaderKind(headerSize, h.kind);
    if (!st.ok()) return st;
    if (fileSize < kFileHeaderSize + uint64_t{headerSize}) return BadPicture("file too short for its info header");

    uint8_t ih[kMaxInfoHeaderBytes] = {};
    if (!src.ReadAt(kFileHeaderSize, ih, headerSize)) return ReadError();
    h.info.biSize = headerSize;
    if (h.kind == EHeaderKind::Core) {
        h.info.biWidth = ReadLE16(ih + 4);
        h.info.biHeight = ReadLE16(ih + 6);
        h.info.biPlanes = ReadLE16(ih + 8);
        h.info.biBitCount = ReadLE16(ih + 10);
        h.paletteEntryBytes = 3;
    } else {
        h.info.biWidth = ReadLE32Signed(ih + 4);
        h.info.biHeight = ReadLE32Signed(ih + 8);
        h.info.biPlanes = ReadLE16(ih + 12);
        h.info.biBitCount = ReadLE16(ih + 14);
        h.info.biCompression = ReadLE32(ih + 16);
        h.info.biSizeImage = ReadLE32(ih + 20);
        h.info.biXPelsPerMeter = ReadLE32Signed(ih + 24);
        h.info.biYPelsPerMeter = ReadLE32Signed(ih + 28);
        h.info.biClrUsed = ReadLE32(ih + 32);
        h.info.biClrImportant = ReadLE32(ih + 36);
    }

    uint64_t afterHeader = kFileHeaderSize + uint64_t{headerSize};
    if (HasMasks(h)) {
        const uint32_t count = h.info.biCompression == kBiAlphaBitfields ? 4 : 3;
        if (headerSize >= 52) {
            // masks inside the header (52: RGB, 56 and more: RGBA)
            for (uint32_t i = 0; i < 3; ++i) h.masks[i] = ReadLE32(ih + 40 + 4 * i);
            if (headerSize >= 56) h.masks[3] = ReadLE32(ih + 52);
        } else {
            uint8_t m[16];
            if (fileSize < afterHeader + 4 * count) return BadPicture("colour masks run past the end of the file");
            if (!src.ReadAt(afterHeader, m, 4 * count)) return ReadError();
            for (uint32_t i = 0; i < count; ++i) h.masks[i] = ReadLE32(m + 4 * i);
            afterHeader += 4 * count;
        }
    }
    h.paletteOffset = afterHeader;
    out = h;
    return CStatus::Success();
}

}  // namespace tbd
