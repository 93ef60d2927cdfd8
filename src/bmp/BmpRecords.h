// The BMP format's on-disk records as this library holds them in memory, and the format's
// numeric constants. Fields are kept in host order; bytes on disk are always little-endian
// and are converted field by field (see ByteOrder.h), so the structs' own layout never
// reaches a file.
#pragma once

#include <cstdint>

namespace tbd {

struct BITMAPFILEHEADER {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
};

struct BITMAPINFOHEADER {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

struct RGBQUAD {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCoreHeaderSize = 12;   // OS/2 1.x
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;

// biCompression values of Windows headers.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;
constexpr uint32_t kBiCmyk = 11;
constexpr uint32_t kBiCmykRle8 = 12;
constexpr uint32_t kBiCmykRle4 = 13;

// The 8-bit output: 14 + 40 header bytes and a 256-entry palette before the pixels.
constexpr uint32_t kGrayPaletteEntries = 256;
constexpr uint32_t kOutputPixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * kGrayPaletteEntries;

}  // namespace tbd
