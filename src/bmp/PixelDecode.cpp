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

// Reads the stored rows into a buffer of the picture's own (padded) size.
CStatus ReadAllRows(CByteSource& src, const SPixelFormat& f, ByteBuffer& buf) {
    CStatus st = AllocateBuffer(f.storedRowBytes * f.height, buf);
    if (st.ok()) st = ReadStoredRows(src, f, buf.get());
    return st;
}

uint8_t Expand(uint32_t pixel, const SChannel& c) {
    const uint64_t v = (pixel & c.mask) >> c.shift;
    return static_cast<uint8_t>(v * 255 / c.max);
}

// A masked pixel as blue, green, red.
void ExpandToBgr(uint32_t pixel, const SPixelFormat& f, uint8_t* bgr) {
    bgr[0] = Expand(pixel, f.blue);
    bgr[1] = Expand(pixel, f.green);
    bgr[2] = Expand(pixel, f.red);
}

bool IsDefault32(const SPixelFormat& f) {
    return f.red.mask == 0xFF0000 && f.green.mask == 0x00FF00 && f.blue.mask == 0x0000FF;
}

// 8- and 24-bit rows: read in place, then close the padding gaps.
CStatus DecodeByteAligned(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out) {
    const uint64_t packed = uint64_t{f.width} * (f.bitCount() / 8);
    ByteBuffer buf;
    CStatus st = ReadAllRows(src, f, buf);
    if (!st.ok()) return st;
    if (packed != f.storedRowBytes) {
        for (uint64_t y = 1; y < f.height; ++y)
            std::memmove(buf.get() + y * packed, buf.get() + y * f.storedRowBytes, static_cast<size_t>(packed));
    }
    out.pixels = std::move(buf);
    out.form = f.bitCount() == 8 ? EPixelForm::Indexed : EPixelForm::Bgr;
    return CStatus::Success();
}

// 1-, 2- and 4-bit rows unpack to one index byte per pixel. Where a stored row is no longer
// than an unpacked one (all but the narrowest pictures) this happens in place, from the last
// row and the last pixel backwards: every index byte lands at or after the bits it was read
// from, and past every byte of the rows before it.
CStatus DecodePackedIndices(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out) {
    const uint32_t bc = f.bitCount();
    const uint64_t width = f.width;
    const bool inPlace = f.storedRowBytes <= width;
    ByteBuffer raw, buf;
    CStatus st = AllocateBuffer(width * f.height, buf);
    if (st.ok() && !inPlace) st = AllocateBuffer(f.storedRowBytes * f.height, raw);
    if (!st.ok()) return st;
    uint8_t* in = inPlace ? buf.get() : raw.get();
    if (!(st = ReadStoredRows(src, f, in)).ok()) return st;
    const uint32_t mask = (1u << bc) - 1;
    for (uint64_t y = f.height; y-- > 0;) {
        const uint8_t* row = in + y * f.storedRowBytes;
        uint8_t* d = buf.get() + y * width;
        for (uint64_t x = width; x-- > 0;) {
            const uint64_t bit = x * bc;
            const uint32_t shift = 8 - bc - static_cast<uint32_t>(bit % 8);
            d[x] = static_cast<uint8_t>((row[bit / 8] >> shift) & mask);
        }
    }
    out.pixels = std::move(buf);
    out.form = EPixelForm::Indexed;
    return CStatus::Success();
}

// 32-bit rows become 24-bit in place: each pixel's three output bytes land at or before the
// four bytes it was read from.
CStatus Decode32(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out) {
    ByteBuffer buf;
    CStatus st = ReadAllRows(src, f, buf);
    if (!st.ok()) return st;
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
                ExpandToBgr(ReadLE32(s), f, d);
            }
        }
    }
    out.pixels = std::move(buf);
    out.form = EPixelForm::Bgr;
    return CStatus::Success();
}

// 16-bit rows grow to 24 bits: they are read into a scratch buffer first.
CStatus Decode16(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out) {
    ByteBuffer raw, buf;
    CStatus st = ReadAllRows(src, f, raw);
    if (!st.ok() || !(st = AllocateBuffer(3 * uint64_t{f.width} * f.height, buf)).ok()) return st;
    uint8_t* d = buf.get();
    for (uint64_t y = 0; y < f.height; ++y) {
        const uint8_t* row = raw.get() + y * f.storedRowBytes;
        for (uint32_t x = 0; x < f.width; ++x, d += 3) ExpandToBgr(ReadLE16(row + 2 * uint64_t{x}), f, d);
    }
    out.pixels = std::move(buf);
    out.form = EPixelForm::Bgr;
    return CStatus::Success();
}

}  // namespace

CStatus DecodePixels(CByteSource& src, const SPixelFormat& f, SDecodedPixels& out) {
    switch (f.variant->decoder) {
        case EDecoder::PackedIndices: return DecodePackedIndices(src, f, out);
        case EDecoder::ByteIndices:
        case EDecoder::Bgr24: return DecodeByteAligned(src, f, out);
        case EDecoder::Masked16: return Decode16(src, f, out);
        case EDecoder::Masked32: return Decode32(src, f, out);
        case EDecoder::Rle8:
        case EDecoder::Rle4: return DecodeRle(src, f, out);
    }
    return CStatus::Fail(EStatus::Internal, "no decoder for this variant");
}

}  // namespace tbd
