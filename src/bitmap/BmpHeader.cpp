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
#include "CheckedSize.h"
#include "Limits.h"

namespace tbd {
namespace {

constexpr uint32_t kMaxInfoHeaderBytes = kV5HeaderSize;

CStatus NotBmp(const char* why) { return CStatus::Fail(EStatus::NotBmp, why); }
CStatus Unsupported(const char* why) { return CStatus::Fail(EStatus::Unsupported, why); }
CStatus TooLarge(const char* why) { return CStatus::Fail(EStatus::TooLarge, why); }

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
        return NotBmp("unknown info header size");
    }
    return CStatus::Success();
}

bool UsesMasks(const SBmpHeader& h) {
    return h.kind == EHeaderKind::Windows &&
           (h.info.biCompression == kBiBitfields || h.info.biCompression == kBiAlphaBitfields);
}

CStatus MakeChannel(uint32_t mask, uint32_t bitCount, SChannel& ch) {
    if (mask == 0) return NotBmp("a colour mask is zero");
    if (bitCount < 32 && (mask >> bitCount) != 0) return NotBmp("a colour mask is wider than the pixel");
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint32_t value = mask >> shift;
    if ((value & (value + 1)) != 0) return NotBmp("a colour mask is not contiguous");
    ch.mask = mask;
    ch.shift = shift;
    ch.max = value;
    return CStatus::Success();
}

CStatus JudgeCompression(const SBmpHeader& h, EEncoding& enc) {
    const uint32_t c = h.info.biCompression;
    if (h.kind == EHeaderKind::Os2V2) {
        switch (c) {
            case 0: enc = EEncoding::Rgb; return CStatus::Success();
            case 1: enc = EEncoding::Rle8; return CStatus::Success();
            case 2: enc = EEncoding::Rle4; return CStatus::Success();
            case 3: return Unsupported("Huffman 1D compression is not supported");
            case 4: return Unsupported("RLE24 compression is not supported");
            default: return Unsupported("unknown compression method");
        }
    }
    switch (c) {
        case kBiRgb: enc = EEncoding::Rgb; return CStatus::Success();
        case kBiRle8: enc = EEncoding::Rle8; return CStatus::Success();
        case kBiRle4: enc = EEncoding::Rle4; return CStatus::Success();
        case kBiBitfields:
        case kBiAlphaBitfields: enc = EEncoding::Bitfields; return CStatus::Success();
        case kBiJpeg: return Unsupported("embedded JPEG is not supported");
        case kBiPng: return Unsupported("embedded PNG is not supported");
        case kBiCmyk:
        case kBiCmykRle8:
        case kBiCmykRle4: return Unsupported("CMYK pictures are not supported");
        default: return Unsupported("unknown compression method");
    }
}

}  // namespace

CStatus ReadBmpHeader(CByteSource& src, SBmpHeader& out) {
    const uint64_t fileSize = src.Size();
    uint8_t fh[kFileHeaderSize + 4];
    if (fileSize < 2) return NotBmp("file too short for a BMP header");
    if (!src.ReadAt(0, fh, 2)) return CStatus::Fail(EStatus::OpenInput, "cannot read the input");
    const uint16_t type = ReadLE16(fh);
    if (type != kBmpSignature) {
        if (IsOs2Signature(type)) return Unsupported("OS/2 bitmap arrays, icons and pointers are not supported");
        return NotBmp("no BM signature");
    }
    if (fileSize < sizeof fh) return NotBmp("file too short for a BMP header");
    if (!src.ReadAt(0, fh, sizeof fh)) return CStatus::Fail(EStatus::OpenInput, "cannot read the input");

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
    if (fileSize < kFileHeaderSize + uint64_t{headerSize}) return NotBmp("file too short for its info header");

    uint8_t ih[kMaxInfoHeaderBytes] = {};
    if (!src.ReadAt(kFileHeaderSize, ih, headerSize)) return CStatus::Fail(EStatus::OpenInput, "cannot read the input");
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
    if (UsesMasks(h)) {
        const uint32_t count = h.info.biCompression == kBiAlphaBitfields ? 4 : 3;
        if (headerSize >= 52) {
            // masks inside the header (52: RGB, 56 and more: RGBA)
            for (uint32_t i = 0; i < 3; ++i) h.masks[i] = ReadLE32(ih + 40 + 4 * i);
            if (headerSize >= 56) h.masks[3] = ReadLE32(ih + 52);
        } else {
            uint8_t m[16];
            if (fileSize < afterHeader + 4 * count) return NotBmp("colour masks run past the end of the file");
            if (!src.ReadAt(afterHeader, m, 4 * count)) return CStatus::Fail(EStatus::OpenInput, "cannot read the input");
            for (uint32_t i = 0; i < count; ++i) h.masks[i] = ReadLE32(m + 4 * i);
            afterHeader += 4 * count;
        }
        h.masksRead = true;
    }
    h.paletteOffset = afterHeader;
    out = h;
    return CStatus::Success();
}

CStatus JudgeBmpHeader(const SBmpHeader& h, SPixelFormat& out) {
    SPixelFormat f;
    CStatus st = JudgeCompression(h, f.encoding);
    if (!st.ok()) return st;

    const uint32_t bc = h.info.biBitCount;
    if (bc == 64) return Unsupported("64-bit pixels are not supported");
    if (bc != 1 && bc != 2 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
        return NotBmp("impossible bit count");
    f.bitCount = bc;
    if (f.encoding == EEncoding::Rle8 && bc != 8) return NotBmp("RLE8 needs 8 bits per pixel");
    if (f.encoding == EEncoding::Rle4 && bc != 4) return NotBmp("RLE4 needs 4 bits per pixel");
    if (f.encoding == EEncoding::Bitfields && bc != 16 && bc != 32)
        return NotBmp("bitfields need 16 or 32 bits per pixel");

    if (h.info.biWidth < 0) return NotBmp("negative width");
    if (h.info.biHeight == INT32_MIN) return NotBmp("height out of range");
    f.topDown = h.info.biHeight < 0;
    const uint64_t width = static_cast<uint64_t>(h.info.biWidth);
    const uint64_t height = f.topDown ? static_cast<uint64_t>(-static_cast<int64_t>(h.info.biHeight))
                                      : static_cast<uint64_t>(h.info.biHeight);
    if (f.topDown && (f.encoding == EEncoding::Rle8 || f.encoding == EEncoding::Rle4))
        return NotBmp("RLE picture stored top-down");
    if (width > kMaxDimension || height > kMaxDimension) return TooLarge("width or height beyond the limit");
    if (width * height > kMaxPixels) return TooLarge("more pixels than the limit");
    if (OutputLayout(width, height).fileBytes > kMaxOutputFileSize)
        return TooLarge("output would not fit the 32-bit size fields");
    f.width = static_cast<uint32_t>(width);
    f.height = static_cast<uint32_t>(height);

    if (bc == 16 || bc == 32) {
        uint32_t m[3];
        if (f.encoding == EEncoding::Bitfields) {
            m[0] = h.masks[0];
            m[1] = h.masks[1];
            m[2] = h.masks[2];
        } else if (bc == 16) {
            m[0] = 0x7C00; m[1] = 0x03E0; m[2] = 0x001F;
        } else {
            m[0] = 0xFF0000; m[1] = 0x00FF00; m[2] = 0x0000FF;
        }
        if ((st = MakeChannel(m[0], bc, f.red)).ok() && (st = MakeChannel(m[1], bc, f.green)).ok())
            st = MakeChannel(m[2], bc, f.blue);
        if (!st.ok()) return st;
        if ((m[0] & m[1]) != 0 || (m[0] & m[2]) != 0 || (m[1] & m[2]) != 0)
            return NotBmp("colour masks overlap");
    }

    // Palette: biClrUsed entries (0: 2^bitcount) for indexed pictures; pictures of 16 bits
    // and more may carry an optional palette that is skipped.
    const uint64_t fullPalette = bc <= 8 ? (uint64_t{1} << bc) : 0;
    uint64_t declared = fullPalette;
    if (h.kind != EHeaderKind::Core && h.info.biClrUsed != 0) declared = h.info.biClrUsed;
    const uint64_t pixelOffset = h.file.bfOffBits;
    if (h.kind != EHeaderKind::Windows && pixelOffset >= h.paletteOffset &&
        pixelOffset < h.paletteOffset + declared * h.paletteEntryBytes) {
        // OS/2 writers often store a short palette that ends where the pixels begin.
        declared = (pixelOffset - h.paletteOffset) / h.paletteEntryBytes;
    }
    const uint64_t paletteEnd = h.paletteOffset + declared * h.paletteEntryBytes;  // < 2^35
    if (paletteEnd > h.fileSize) return NotBmp("palette runs past the end of the file");
    if (pixelOffset < paletteEnd) return NotBmp("pixel data overlaps the headers or palette");
    if (pixelOffset > h.fileSize) return NotBmp("pixel data starts past the end of the file");
    f.paletteEntries = static_cast<uint32_t>(declared < fullPalette ? declared : fullPalette);
    f.pixelOffset = pixelOffset;
    f.pixelBytesAvailable = h.fileSize - pixelOffset;

    if (f.encoding == EEncoding::Rgb || f.encoding == EEncoding::Bitfields) {
        f.storedRowBytes = PaddedRowBytes(width, bc);
        // The last row's padding may be missing; its pixels may not.
        const uint64_t needed = height == 0 ? 0 : f.storedRowBytes * (height - 1) + PackedRowBytes(width, bc);
        if (needed > f.pixelBytesAvailable) return NotBmp("pixel data runs past the end of the file");
    }
    out = f;
    return CStatus::Success();
}

}  // namespace tbd
