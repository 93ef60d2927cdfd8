#include "PackedRows.h"

#include <cstring>
#include <string>

#include "CheckedSize.h"
#include "DotPacking.h"
#include "VectorClones.h"

namespace tbd {
namespace {

CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }

// One plane's row: bit set where the pixel's ink is `ink` (clear with inkIsZero).
void PlaneRow(const uint8_t* indices, size_t width, const EInk* roles, EInk ink, bool inkIsZero, uint8_t* out) {
    const uint8_t on = inkIsZero ? 0 : 1;
    for (size_t x = 0; x < width; x += 8) {
        uint8_t byte = 0;
        const size_t n = width - x < 8 ? width - x : 8;
        for (size_t i = 0; i < 8; ++i) {
            const uint8_t bit = i < n ? static_cast<uint8_t>((roles[indices[x + i]] == ink) == (on == 1)) : 0;
            byte = static_cast<uint8_t>(byte << 1 | bit);
        }
        out[x / 8] = byte;
    }
}

}  // namespace

const char* PackedBitsList() {
    static const std::string list = [] {
        std::string text;
        for (unsigned bits = 1; bits <= kMaxPackedBits; ++bits)
            if (IsPackedBits(bits)) text += (text.empty() ? "" : " ") + std::to_string(bits);
        return text;
    }();
    return list.c_str();
}

unsigned PackedBits(uint32_t count) {
    if (count <= 2) return 1;
    if (count <= 4) return 2;
    if (count <= 16) return 4;
    return 8;
}

namespace {

// Whole bytes of 8 / Bits values each, in a loop of fixed trip counts that compilers unroll
// and vectorize; then the last, partial byte.
template <unsigned Bits>
TBD_VECTOR_CLONES void PackBits(const uint8_t* __restrict values, size_t width, uint8_t* __restrict out) {
    constexpr unsigned kPerByte = 8 / Bits;
    constexpr uint32_t kMask = (1u << Bits) - 1;
    const size_t whole = width / kPerByte;
    for (size_t b = 0; b < whole; ++b) {
        uint32_t byte = 0;
        for (unsigned i = 0; i < kPerByte; ++i) byte = byte << Bits | (values[b * kPerByte + i] & kMask);
        out[b] = static_cast<uint8_t>(byte);
    }
    if (whole * kPerByte == width) return;
    uint32_t byte = 0;
    for (unsigned i = 0; i < kPerByte; ++i) {
        const size_t x = whole * kPerByte + i;
        byte = byte << Bits | (x < width ? values[x] & kMask : 0u);
    }
    out[whole] = static_cast<uint8_t>(byte);
}

}  // namespace

void PackRow(const uint8_t* values, size_t width, unsigned bits, uint8_t* out) {
    switch (bits) {
        case 1: PackDots(values, width, out); return;  // the values are 0 and 1
        case 2: PackBits<2>(values, width, out); return;
        case 4: PackBits<4>(values, width, out); return;
        default:
            if (width != 0) std::memcpy(out, values, width);
            return;
    }
}

SStoredSamples StoredSamples(const SDevicePalette& palette, unsigned bits) {
    SStoredSamples s;
    const uint32_t levels = GrayRampLevels(palette), top = (1u << bits) - 1;
    s.gray = levels >= 2 && bits <= 8 && top % (levels - 1) == 0;
    for (uint32_t k = 0; k < palette.count; ++k) s.value[k] = static_cast<uint8_t>(s.gray ? k * (top / (levels - 1)) : k);
    return s;
}

void PackStoredRow(const SStoredSamples& samples, const uint8_t* indices, size_t width, unsigned bits, uint8_t* values,
                   uint8_t* out) {
    for (size_t x = 0; x < width; ++x) values[x] = samples.value[indices[x]];
    PackRow(values, width, bits, out);
}

bool TwoInkRoles(const SDevicePalette& palette, EInk roles[kMaxPaletteColours]) {
    if (palette.count != 3) return false;
    uint32_t luma[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const SColour c = palette.native[k];
        luma[k] = 13933u * c.r + 46871u * c.g + 4732u * c.b;
    }
    uint32_t darkest = 0, lightest = 0;
    for (uint32_t k = 1; k < 3; ++k) {
        if (luma[k] < luma[darkest]) darkest = k;
        if (luma[k] > luma[lightest]) lightest = k;
    }
    if (darkest == lightest) return false;
    for (uint32_t k = 0; k < 3; ++k) roles[k] = k == darkest ? EInk::Black : (k == lightest ? EInk::Paper : EInk::Colour);
    return true;
}

CStatus CTwoPlanes::Start(size_t width, size_t height, const EInk* roles, uint32_t count, bool inkIsZero) {
    if (count == 0 || count > kMaxPaletteColours) return CStatus::Fail(EStatus::Internal, "no inks for the planes");
    for (uint32_t k = 0; k < kMaxPaletteColours; ++k) m_roles[k] = k < count ? roles[k] : EInk::Paper;
    m_width = width;
    m_height = height;
    m_rowBytes = static_cast<size_t>(PackedRowBytes(width, 1));
    m_row = 0;
    m_inkIsZero = inkIsZero;
    uint64_t planeBytes;
    if (!CheckedMul(m_rowBytes, height, planeBytes)) return CStatus::Fail(EStatus::TooLarge, "the colour plane is too large");
    CStatus st = AllocateBuffer(planeBytes, m_colour);
    if (!st.ok()) return st;
    return AllocateBuffer(m_rowBytes, m_black);
}

CStatus CTwoPlanes::Run(const uint8_t* indices, size_t rows, CByteSink& sink) {
    if (m_row + rows > m_height) return CStatus::Fail(EStatus::Internal, "more rows than the picture has");
    for (size_t y = 0; y < rows; ++y, ++m_row) {
        const uint8_t* row = indices + y * m_width;
        PlaneRow(row, m_width, m_roles, EInk::Black, m_inkIsZero, m_black.get());
        PlaneRow(row, m_width, m_roles, EInk::Colour, m_inkIsZero, m_colour.get() + m_row * m_rowBytes);
        if (!sink.Write(m_black.get(), m_rowBytes)) return WriteFailed();
    }
    return CStatus::Success();
}

CStatus CTwoPlanes::Finish(CByteSink& sink) {
    if (m_row != m_height) return CStatus::Fail(EStatus::Internal, "the planes are missing rows");
    if (!sink.Write(m_colour.get(), m_rowBytes * m_height)) return WriteFailed();
    return CStatus::Success();
}

}  // namespace tbd
