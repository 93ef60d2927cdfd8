/*
 * Decides whether parsed header fields describe a picture that can be decoded, and derives the
 * layout the decoder reads by. Both entry points end in Judge: one with a whole file's header, the
 * other with the first bytes of a stream, wrapped in CHeadSource so that ReadBmpHeader can parse
 * them. Checks run from compression and bit count through dimensions and masks to the palette and
 * pixel extents, and later ones rely on earlier ones having passed. The first failure ends the
 * judgement.
 */
#include "BmpJudge.h"

#include <cstring>

#include "CheckedSize.h"

namespace tbd {
namespace {

CStatus BadPicture(const char* why) { return CStatus::Fail(EStatus::BadPicture, why); }
CStatus Unsupported(const char* why) { return CStatus::Fail(EStatus::Unsupported, why); }

// A zero mask has to be refused first, since the shift loop would find no set bit to stop at. For
// 0x03E0 the loop gives shift 5 and value 31, and 31 & 32 is 0, so the bits are contiguous; 0x0005
// leaves value 5, and 5 & 6 is 4, so it is refused.
CStatus MakeChannel(uint32_t mask, uint32_t bitCount, SChannel& ch) {
    if (mask == 0) return BadPicture("a colour mask is zero");
    // The bitCount test also keeps the shift below 32, where shifting a 32-bit value would be
    // undefined.
    if (bitCount < 32 && (mask >> bitCount) != 0) return BadPicture("a colour mask is wider than the pixel");
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint32_t value = mask >> shift;
    if ((value & (value + 1)) != 0) return BadPicture("a colour mask is not contiguous");
    ch.mask = mask;
    ch.shift = shift;
    ch.max = value;
    return CStatus::Success();
}

CStatus JudgeCompression(const SBmpHeader& h, EEncoding& enc) {
    const uint32_t c = h.info.biCompression;
    // Codes 3 and 4 mean something else in a Windows header, so the kind is tested before the
    // code.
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

CStatus JudgeMasks(const SBmpHeader& h, EEncoding enc, uint32_t bc, SPixelFormat& f) {
    uint32_t m[3];
    if (enc == EEncoding::Bitfields) {
        m[0] = h.masks[0];
        m[1] = h.masks[1];
        m[2] = h.masks[2];
    } else if (bc == 16) {
        m[0] = 0x7C00; m[1] = 0x03E0; m[2] = 0x001F;
    } else {
        m[0] = 0xFF0000; m[1] = 0x00FF00; m[2] = 0x0000FF;
    }
    CStatus st;
    if ((st = MakeChannel(m[0], bc, f.red)).ok() && (st = MakeChannel(m[1], bc, f.green)).ok())
        st = MakeChannel(m[2], bc, f.blue);
    if (!st.ok()) return st;
    if ((m[0] & m[1]) != 0 || (m[0] & m[2]) != 0 || (m[1] & m[2]) != 0) return BadPicture("colour masks overlap");
    return CStatus::Success();
}

// The judgement; without the file's size (a stream's first bytes), of the header fields
// alone, leaving the palette and pixel data, and where they lie, to the whole file's.
CStatus Judge(const SBmpHeader& h, const SLimits& limits, bool sizeKnown, SPixelFormat& out) {
    SPixelFormat f;
    EEncoding enc = EEncoding::Rgb;
    CStatus st = JudgeCompression(h, enc);
    if (!st.ok()) return st;

    const uint32_t bc = h.info.biBitCount;
    if (bc == 64) return Unsupported("64-bit pixels are not supported");
    if (bc != 1 && bc != 2 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
        return BadPicture("impossible bit count");
    // Past the null check variant can be dereferenced, which the compressed tests below and
    // f.bitCount() depend on.
    f.variant = FindBmpVariant(enc, bc);
    if (f.variant == nullptr) return BadPicture(BitCountMismatch(enc));

    if (h.info.biWidth < 0) return BadPicture("negative width");
    // INT32_MIN has no positive counterpart in 32 bits, so it is refused before RowCount takes the
    // height.
    if (h.info.biHeight == INT32_MIN) return BadPicture("height out of range");
    const uint64_t width = static_cast<uint64_t>(h.info.biWidth);
    const uint64_t height = RowCount(h.info.biHeight);
    if (h.info.biHeight < 0 && f.variant->compressed) return BadPicture("RLE picture stored top-down");
    // Keeps the subtraction below from wrapping to a huge byte count.
    if (h.fileSize < h.file.bfOffBits) return BadPicture("pixel data starts past the end of the file");
    const uint64_t streamBytes = h.fileSize - h.file.bfOffBits;
    if (!(st = CheckPictureSize(limits, width, height, f.variant->compressed ? &streamBytes : nullptr)).ok())
        return st;
    f.width = static_cast<uint32_t>(width);
    f.height = static_cast<uint32_t>(height);
    if ((bc == 16 || bc == 32) && !(st = JudgeMasks(h, enc, bc, f)).ok()) return st;
    // st is ok here, but out stays unwritten, so a caller passing sizeKnown as false gets only the
    // verdict.
    if (!sizeKnown) return st;

    // Palette: biClrUsed entries (0: 2^bitcount) for indexed pictures; pictures of 16 bits
    // and more may carry an optional palette that is skipped.
    const uint64_t fullPalette = bc <= 8 ? (uint64_t{1} << bc) : 0;
    uint64_t declared = fullPalette;
    if (h.kind != EHeaderKind::Core && h.info.biClrUsed != 0) declared = h.info.biClrUsed;
    const uint64_t pixelOffset = h.file.bfOffBits;
    // For example, an 8-bit Core picture has its palette at 26 and would need 768 bytes, up to
    // 794; with pixels at 74, declared drops to (74 - 26) / 3 = 16.
    if (h.kind != EHeaderKind::Windows && pixelOffset >= h.paletteOffset &&
        pixelOffset < h.paletteOffset + declared * h.paletteEntryBytes) {
        // OS/2 writers often store a short palette that ends where the pixels begin.
        declared = (pixelOffset - h.paletteOffset) / h.paletteEntryBytes;
    }
    const uint64_t paletteEnd = h.paletteOffset + declared * h.paletteEntryBytes;  // < 2^35
    if (paletteEnd > h.fileSize) return BadPicture("palette runs past the end of the file");
    if (pixelOffset < paletteEnd) return BadPicture("pixel data overlaps the headers or palette");
    // Only entries a pixel can index are kept: 8 bits with 300 declared gives 256, and 24 bits
    // gives 0, though the pixels must still start after everything declared.
    f.paletteEntries = static_cast<uint32_t>(declared < fullPalette ? declared : fullPalette);
    f.pixelOffset = pixelOffset;
    f.pixelBytesAvailable = streamBytes;

    if (!f.variant->compressed) {
        f.storedRowBytes = PaddedRowBytes(width, bc);
        // The last row's padding may be missing; its pixels may not.
        const uint64_t needed = height == 0 ? 0 : f.storedRowBytes * (height - 1) + PackedRowBytes(width, bc);
        // For 24 bits, width 3 and height 2, a row packs 9 bytes and is stored as 12, so 12 + 9 =
        // 21 bytes are enough.
        if (needed > f.pixelBytesAvailable) return BadPicture("pixel data runs past the end of the file");
    }
    out = f;
    return CStatus::Success();
}

// The first bytes of a stream of unknown length: reads past them fail.
class CHeadSource final : public CByteSource {
public:
    CHeadSource(const uint8_t* head, size_t n) : m_head(head), m_n(n) {}
    uint64_t Size() const override { return ~uint64_t{0} >> 2; }  // large enough to back any picture
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        // Testing offset first keeps m_n - offset from wrapping.
        if (offset > m_n || m_n - offset < n) return false;
        std::memcpy(dst, m_head + offset, n);
        return true;
    }

private:
    const uint8_t* m_head;
    size_t m_n;
};

}  // namespace

CStatus JudgeBmpHeader(const SBmpHeader& h, const SLimits& limits, SPixelFormat& out) { return Judge(h, limits, true, out); }

CStatus JudgeBmpHead(const uint8_t* head, size_t n) {
    CHeadSource src(head, n);
    SBmpHeader h;
    CStatus st = ReadBmpHeader(src, h);
    // ReadBmpHeader returns OpenInput only when ReadAt fails, and CHeadSource's ReadAt fails only
    // for bytes past the head.
    if (st.kind == EStatus::OpenInput) return CStatus::Success();  // the headers go on past the head
    if (!st.ok()) return st;
    SLimits any;
    any.maxPixels = ~uint64_t{0};
    any.callerSet = true;
    SPixelFormat f;
    return Judge(h, any, false, f);
}

}  // namespace tbd
