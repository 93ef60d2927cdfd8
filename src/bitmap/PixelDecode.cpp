#include "PixelDecode.h"

#include <cstring>

#include "ByteOrder.h"
#include "RleDecode.h"

namespace tbd {
namespace {

CStatus ReadError() { return CStatus::Fail(EStatus::OpenInput, "cannot read the input"); }

// Reads all stored rows into buf, which holds storedRowBytes * height bytes. The judge has
// made sure every pixel byte is in the file; only the last row's padding may be missing.
CStatus ReadStoredRows(CByteSource& src, const SPixelFormat& f, uint8_t* buf) {
    uint64_t n = f.storedRowBytes * f.height;
    if (n > f.pixelBytesAvailable) n = f.pixelBytesAvailable;
    if (!src.ReadAt(f.pixelOffset, buf, static_cast<size_t>(n))) return ReadError();
    return CStatus::Success();
}

uint8_t Expand(uint32_t pixel, const SChannel& c) {
    const uint64_t v = (pixel & c.mask) >> c.shift;
    return static_cast<uint8_t>(v * 255 / c.max);
}

bool IsDefault32(const SPixelFormat& f) {
    return f.red.mask == 0xFF0000 && f.green.mask == 0x00FF00 && f.blue.mask == 0x0000FF;
}

// 8- and 24-bit rows: read in place, then close the padding gaps.
CStatus DecodeByteAligned(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out) {
    const uint64_t packed = uint64_t{f.width} * (f.bitCount / 8);
    ByteBuffer buf;
    CStatus st = AllocateBuffer(f.storedRowBytes * f.height, buf);
    if (!st.ok() || !(st = ReadStoredRows(src, f, buf.get())).ok()) return st;
    if (packed != f.storedRowBytes) {
        for (uint64_t y = 1; y < f.height; ++y)
            std::memmove(buf.get() + y * packed, buf.get() + y * f.storedRowBytes, static_cast<size_t>(packed));
    }
    out.pixels = std::move(buf);
    out.indexed = f.bitCount == 8;
    return CStatus::Success();
}

// 32-bit rows become 24-bit in place: each pixel's three output bytes land at or before the
// four bytes it was read from.
CStatus Decode32(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out) {
    ByteBuffer buf;
    CStatus st = AllocateBuffer(f.storedRowBytes * f.height, buf);
    if (!st.ok() || !(st = ReadStoredRows(src, f, buf.get())).ok()) return st;
    const bool plain = IsDefault32(f);
    uint8_t* base = buf.get();
    for (uint64_t y = 0; y < f.height; ++y) {
        const uint8_t* s = base + y * f.storedRowBytes;
        uint8_t* d = base + y * 3 * uint64_t{f.width};
        for (uint32_t x = 0; x < f.width; ++x, s += 4, d += 3) {
            if (plain) {
                const uint8_t b = s[0], g = s[1], r = s[2];
                d[0] = b; d[1] = g; d[2] = r;
            } else {
                const uint32_t v = ReadLE32(s);
                d[0] = Expand(v, f.blue);
                d[1] = Expand(v, f.green);
                d[2] = Expand(v, f.red);
            }
        }
    }
    out.pixels = std::move(buf);
    out.indexed = false;
    return CStatus::Success();
}

// 1-, 2-, 4- and 16-bit rows expand: they are read into a scratch buffer first.
CStatus DecodeExpanding(CByteSource& src, const SPixelFormat& f, const RGBQUAD* palette, SDecodedPixels& out) {
    ByteBuffer raw, buf;
    CStatus st = AllocateBuffer(f.storedRowBytes * f.height, raw);
    if (!st.ok() || !(st = AllocateBuffer(3 * uint64_t{f.width} * f.height, buf)).ok()) return st;
    if (!(st = ReadStoredRows(src, f, raw.get())).ok()) return st;
    const uint32_t bc = f.bitCount;
    const uint32_t indexMask = (1u << (bc < 16 ? bc : 0)) - 1;
    uint8_t* d = buf.get();
    for (uint64_t y = 0; y < f.height; ++y) {
        const uint8_t* row = raw.get() + y * f.storedRowBytes;
        for (uint32_t x = 0; x < f.width; ++x, d += 3) {
            if (bc == 16) {
                const uint32_t v = ReadLE16(row + 2 * uint64_t{x});
                d[0] = Expand(v, f.blue);
                d[1] = Expand(v, f.green);
                d[2] = Expand(v, f.red);
                continue;
            }
            const uint64_t bit = uint64_t{x} * bc;
            const uint32_t shift = 8 - bc - static_cast<uint32_t>(bit % 8);
            const uint32_t index = (row[bit / 8] >> shift) & indexMask;
            if (index < f.paletteEntries) {
                d[0] = palette[index].rgbBlue;
                d[1] = palette[index].rgbGreen;
                d[2] = palette[index].rgbRed;
            } else {
                d[0] = d[1] = d[2] = 0;  // an index past the palette is black
            }
        }
    }
    out.pixels = std::move(buf);
    out.indexed = false;
    return CStatus::Success();
}

}  // namespace

CStatus DecodePixels(CByteSource& src, const SPixelFormat& f, const RGBQUAD* palette, SDecodedPixels& out) {
    if (f.encoding == EEncoding::Rle8 || f.encoding == EEncoding::Rle4) return DecodeRle(src, f, palette, out);
    switch (f.bitCount) {
        case 8:
        case 24: return DecodeByteAligned(src, f, out);
        case 32: return Decode32(src, f, out);
        default: return DecodeExpanding(src, f, palette, out);
    }
}

}  // namespace tbd
