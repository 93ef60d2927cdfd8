// Builds BMP files byte by byte for tests, independently of the library's writer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
inline uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

struct BmpParts {
    uint16_t type = 0x4D42;
    uint32_t infoSize = 40;  // 12 writes an OS/2 core header; other sizes are zero-padded 40-byte layouts
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    std::optional<uint32_t> sizeImage;  // default: pixelData.size()
    int32_t xppm = 2835;
    int32_t yppm = 2835;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
    Bytes infoTail;        // bytes of the info header beyond its first 40 (masks of V4/V5 ...)
    Bytes afterHeader;     // bytes between the info header and the palette (BITFIELDS masks)
    std::vector<std::array<uint8_t, 4>> palette;  // B, G, R, reserved (3 bytes each for core)
    uint32_t gap = 0;      // bytes between palette and pixels
    Bytes pixelData;       // exactly as stored
    std::optional<uint32_t> bfOffBits;  // default: where the pixels start
    std::optional<uint32_t> bfSize;     // default: the file's size
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
};

inline Bytes BuildBmp(const BmpParts& p) {
    Bytes info;
    if (p.infoSize == 12) {
        Put32(info, 12);
        Put16(info, static_cast<uint32_t>(p.width));
        Put16(info, static_cast<uint32_t>(p.height));
        Put16(info, p.planes);
        Put16(info, p.bitCount);
    } else {
        Put32(info, p.infoSize);
        Put32(info, static_cast<uint32_t>(p.width));
        Put32(info, static_cast<uint32_t>(p.height));
        Put16(info, p.planes);
        Put16(info, p.bitCount);
        Put32(info, p.compression);
        Put32(info, p.sizeImage.value_or(static_cast<uint32_t>(p.pixelData.size())));
        Put32(info, static_cast<uint32_t>(p.xppm));
        Put32(info, static_cast<uint32_t>(p.yppm));
        Put32(info, p.clrUsed);
        Put32(info, p.clrImportant);
        info.insert(info.end(), p.infoTail.begin(), p.infoTail.end());
        info.resize(p.infoSize, 0);
    }
    Bytes pal;
    for (const auto& e : p.palette) pal.insert(pal.end(), e.begin(), e.begin() + (p.infoSize == 12 ? 3 : 4));
    const uint32_t offBits = static_cast<uint32_t>(14 + info.size() + p.afterHeader.size() + pal.size() + p.gap);
    const uint32_t size = static_cast<uint32_t>(offBits + p.pixelData.size());
    Bytes out;
    Put16(out, p.type);
    Put32(out, p.bfSize.value_or(size));
    Put16(out, p.reserved1);
    Put16(out, p.reserved2);
    Put32(out, p.bfOffBits.value_or(offBits));
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), p.afterHeader.begin(), p.afterHeader.end());
    out.insert(out.end(), pal.begin(), pal.end());
    out.resize(out.size() + p.gap, 0xEE);
    out.insert(out.end(), p.pixelData.begin(), p.pixelData.end());
    return out;
}

// Rows of `rowBytes` packed bytes each, padded to 4 bytes with `fill`.
inline Bytes PadRows(const Bytes& packed, size_t rowBytes, size_t rows, uint8_t fill = 0) {
    const size_t stride = (rowBytes + 3) / 4 * 4;
    Bytes out;
    for (size_t y = 0; y < rows; ++y) {
        out.insert(out.end(), packed.begin() + static_cast<long>(y * rowBytes),
                   packed.begin() + static_cast<long>((y + 1) * rowBytes));
        out.resize(out.size() + stride - rowBytes, fill);
    }
    return out;
}

// A 256-entry gray palette with the given reserved byte.
inline std::vector<std::array<uint8_t, 4>> GrayPalette(uint8_t reserved = 0) {
    std::vector<std::array<uint8_t, 4>> pal;
    for (int k = 0; k < 256; ++k) {
        const uint8_t v = static_cast<uint8_t>(k);
        pal.push_back({v, v, v, reserved});
    }
    return pal;
}

// Deterministic pseudo-random bytes.
inline Bytes NoiseBytes(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t s = seed * 2654435761u + 1;
    for (auto& v : b) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = static_cast<uint8_t>(s >> 7);
    }
    return b;
}

// A 24-bit picture of noise, w x h.
inline Bytes Picture24(int w, int h, uint32_t seed) {
    BmpParts p;
    p.width = w;
    p.height = h;
    p.pixelData = PadRows(NoiseBytes(static_cast<size_t>(3 * w * h), seed), static_cast<size_t>(3 * w), static_cast<size_t>(h));
    return BuildBmp(p);
}

}  // namespace testsupport
