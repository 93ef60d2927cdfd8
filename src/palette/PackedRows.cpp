#include "PackedRows.h"

#include "CheckedSize.h"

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

unsigned PackedBits(uint32_t count) {
    if (count <= 2) return 1;
    if (count <= 4) return 2;
    if (count <= 16) return 4;
    return 8;
}

void PackRow(const uint8_t* values, size_t width, unsigned bits, uint8_t* out) {
    if (bits == 8) {
        for (size_t x = 0; x < width; ++x) out[x] = values[x];
        return;
    }
    const unsigned perByte = 8 / bits;
    const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
    for (size_t x = 0; x < width; x += perByte) {
        uint32_t byte = 0;
        for (unsigned i = 0; i < perByte; ++i) byte = byte << bits | (x + i < width ? values[x + i] & mask : 0u);
        out[x / perByte] = static_cast<uint8_t>(byte);
    }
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
