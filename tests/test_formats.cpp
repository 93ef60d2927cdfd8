// The BMP variants beyond the usual 8- and 24-bit files: low-depth palettes, bitfields,
// RLE, OS/2 and larger Windows headers. Expected gray levels are worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "support/Reference.h"
#include "support/Run.h"

using namespace testsupport;
using tbd::EStatus;

namespace {

// Loads and converts to gray; the gray plane in stored order.
Bytes GrayOf(const Bytes& file, tbd::CStatus* status = nullptr) {
    tbd::CBMPImage img;
    if (!img.LoadFromMemory(file.data(), file.size())) {
        if (status) *status = img.GetLastStatus();
        return {};
    }
    img.ConvertToGray();
    if (status) *status = img.GetLastStatus();
    return Bytes(img.m_pGray.get(), img.m_pGray.get() + img.PixelCount());
}

Bytes Masks(std::initializer_list<uint32_t> masks) {
    Bytes b;
    for (uint32_t m : masks) Put32(b, m);
    return b;
}

}  // namespace

TEST(Formats, LowDepthPalettesGiveTheGrayOfTheirColours) {
    // Palette: 0 black, 1 (30, 60, 90) -> 60, 2 white, 3 (3, 4, 5) -> 4; index 3 is past
    // a 3-entry palette in the last case and must be black.
    const std::vector<std::array<uint8_t, 4>> pal = {{0, 0, 0, 0}, {90, 60, 30, 0}, {255, 255, 255, 0}, {5, 4, 3, 0}};
    struct Case { uint16_t bits; uint32_t used; Bytes row; Bytes gray; };
    const Case cases[] = {
        {1, 2, {0b10110000}, {60, 0, 60, 60, 0}},
        {2, 4, {0b00011011, 0b01000000}, {0, 60, 255, 4, 60}},
        {4, 4, {0x01, 0x23, 0x10}, {0, 60, 255, 4, 60}},
        {4, 3, {0x01, 0x23, 0x10}, {0, 60, 255, 0, 60}},
        {2, 1, {0b00011011, 0b01000000}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        BmpParts p;
        p.width = 5;
        p.height = 1;
        p.bitCount = c.bits;
        p.clrUsed = c.used;
        p.palette.assign(pal.begin(), pal.begin() + c.used);
        p.pixelData = c.row;
        p.pixelData.resize(4, 0);
        tbd::CStatus st;
        EXPECT_EQ(GrayOf(BuildBmp(p), &st), c.gray) << c.bits << " bits, " << c.used << " entries: " << st.reason;
    }
}

TEST(Formats, BitfieldChannelsScaleTheirMaximumTo255) {
    struct Case { uint16_t bits; uint32_t compression; Bytes masks; uint32_t pixel; uint8_t b, g, r; };
    const Case cases[] = {
        // default 5-5-5: 1 -> 8, 31 -> 255
        {16, 0, {}, (31u << 10) | (1u << 5) | 16u, 131, 8, 255},
        // 5-6-5
        {16, 3, Masks({0xF800, 0x07E0, 0x001F}), (1u << 11) | (63u << 5) | 30u, 246, 255, 8},
        // 4-4-4 with alpha bits set, which are ignored
        {16, 3, Masks({0x0F00, 0x00F0, 0x000F}), 0xF000u | (15u << 8) | (1u << 4) | 7u, 119, 17, 255},
        // 1-bit channels
        {16, 3, Masks({0x4, 0x2, 0x1}), 0b101u, 255, 0, 255},
        // default 32-bit: bytes as they are, the fourth ignored
        {32, 0, {}, 0xAB102030u, 0x30, 0x20, 0x10},
        // 10-10-10 (+2 alpha): 1023 -> 255, 512 -> 127, 1 -> 0
        {32, 3, Masks({0x3FF00000, 0x000FFC00, 0x000003FF}), (1023u << 20) | (512u << 10) | 1u, 0, 127, 255},
        // alpha bitfields (four masks after the header), channel order changed
        {32, 6, Masks({0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}), 0x7F112233u, 0x11, 0x22, 0x33},
        // a full 32-bit channel
        {32, 3, Masks({0xFFFFFFFFu, 0, 0}), 0, 0, 0, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        BmpParts p;
        p.bitCount = c.bits;
        p.compression = c.compression;
        p.afterHeader = c.masks;
        Put32(p.pixelData, c.pixel);
        tbd::CStatus st;
        const Bytes gray = GrayOf(BuildBmp(p), &st);
        if (i == 7) {  // red takes every bit: green and blue are zero masks
            EXPECT_EQ(st.kind, EStatus::BadPicture);
            continue;
        }
        ASSERT_EQ(gray.size(), 1u) << i << ": " << st.reason;
        EXPECT_EQ(gray[0], (c.b + c.g + c.r) / 3) << i;
    }
}

TEST(Formats, MasksInsideV4V5And52And56ByteHeaders) {
    for (uint32_t size : {52u, 56u, 108u, 124u}) {
        BmpParts p;
        p.infoSize = size;
        p.bitCount = 16;
        p.compression = 3;
        p.infoTail = Masks({0xF800, 0x07E0, 0x001F, 0});
        Put32(p.pixelData, 31u << 11);  // full red only
        tbd::CStatus st;
        EXPECT_EQ(GrayOf(BuildBmp(p), &st), Bytes{85}) << size << ": " << st.reason;
    }
}

TEST(Formats, Os2CoreHeaderWithThreeBytePaletteEntriesAndShortPalette) {
    BmpParts p;
    p.infoSize = 12;
    p.width = 4;
    p.height = 2;
    p.bitCount = 8;
    p.palette = {{10, 20, 30, 0}, {40, 50, 60, 0}};  // only two entries, ending at bfOffBits
    p.pixelData = {0, 1, 2, 3, 250, 251, 252, 253};
    tbd::CStatus st;
    EXPECT_EQ(GrayOf(BuildBmp(p), &st), p.pixelData) << st.reason;  // 8-bit: index = gray
    p.bitCount = 4;
    p.pixelData = {0x01, 0x23, 0, 0, 0x10, 0, 0, 0};
    EXPECT_EQ(GrayOf(BuildBmp(p), &st), (Bytes{20, 50, 0, 0, 50, 20, 20, 20})) << st.reason;
}

namespace {

Bytes Rle(uint16_t bits, int w, int h, const Bytes& stream) {
    BmpParts p;
    p.width = w;
    p.height = h;
    p.bitCount = bits;
    p.compression = bits == 8 ? 1 : 2;
    p.clrUsed = bits == 8 ? 256 : 16;
    for (int k = 0; k < static_cast<int>(p.clrUsed); ++k) {
        const uint8_t v = static_cast<uint8_t>(bits == 8 ? k : k * 17);
        p.palette.push_back({v, v, v, 0});
    }
    p.pixelData = stream;
    return BuildBmp(p);
}

}  // namespace

TEST(Formats, Rle8RunsDeltasAndSkippedPixels) {
    struct Case { const char* name; int w, h; Bytes stream; Bytes gray; };
    const Case cases[] = {
        {"encoded runs", 4, 2, {4, 9, 0, 0, 2, 7, 2, 8, 0, 1}, {9, 9, 9, 9, 7, 7, 8, 8}},
        {"absolute run with padding", 3, 1, {0, 3, 5, 6, 7, 0, 0, 1}, {5, 6, 7}},
        {"end of line skips to index 0", 3, 2, {1, 9, 0, 0, 3, 4, 0, 1}, {9, 0, 0, 4, 4, 4}},
        {"delta skips", 3, 2, {1, 9, 0, 2, 1, 1, 1, 5, 0, 1}, {9, 0, 0, 0, 0, 5}},
        {"early end of bitmap", 2, 2, {2, 3, 0, 1}, {3, 3, 0, 0}},
        {"run clipped at the row end", 3, 2, {5, 9, 0, 0, 3, 1, 0, 1}, {9, 9, 9, 1, 1, 1}},
        {"absolute run clipped", 2, 1, {0, 4, 1, 2, 3, 4, 0, 1}, {1, 2}},
        {"no end code after the last row", 2, 1, {2, 6}, {6, 6}},
    };
    for (const Case& c : cases) {
        tbd::CStatus st;
        EXPECT_EQ(GrayOf(Rle(8, c.w, c.h, c.stream), &st), c.gray) << c.name << ": " << st.reason;
    }
}

TEST(Formats, Rle4AlternatesNibbles) {
    tbd::CStatus st;
    // encoded 5 of 0x12 -> 1 2 1 2 1; absolute 3: 3 4 5; palette k -> gray 17k
    EXPECT_EQ(GrayOf(Rle(4, 8, 1, {5, 0x12, 0, 3, 0x34, 0x50, 0, 1}), &st),
              (Bytes{17, 34, 17, 34, 17, 51, 68, 85})) << st.reason;
}

TEST(Formats, DamagedRleStreamsAreRefused) {
    struct Case { const char* name; uint16_t bits; Bytes stream; const char* reason; };
    const Case cases[] = {
        {"pixels after the last row", 8, {2, 1, 0, 0, 2, 1, 0, 0, 1, 1}, "past the last row"},
        {"end of line after the last row", 8, {2, 1, 0, 0, 2, 1, 0, 0, 0, 0}, "past the last row"},
        {"delta right of the picture", 8, {0, 2, 3, 0, 0, 1}, "delta leaves the picture"},
        {"delta below the picture", 8, {0, 2, 0, 2, 0, 1}, "delta leaves the picture"},
        {"RLE4 delta", 4, {0, 2, 0, 5, 0, 1}, "RLE4 delta"},
        {"cut short", 8, {2, 1}, "ends before the picture is complete"},
        {"cut inside an absolute run", 8, {0, 6, 1, 2}, "absolute run"},
        {"cut inside a delta", 8, {0, 2, 1}, "delta"},
        {"empty stream", 8, {}, "ends before"},
    };
    for (const Case& c : cases) {
        tbd::CStatus st;
        GrayOf(Rle(c.bits, 2, 2, c.stream), &st);
        EXPECT_EQ(st.kind, EStatus::BadPicture) << c.name;
        EXPECT_NE(std::string(st.reason).find(c.reason), std::string::npos) << c.name << ": " << st.reason;
    }
}

TEST(Formats, EveryVariantIsWrittenAsTheStandardEightBitLayout) {
    BmpParts p;
    p.infoSize = 124;
    p.width = 3;
    p.height = -2;
    p.bitCount = 16;
    p.compression = 3;
    p.clrUsed = 7;  // an optional palette, skipped
    p.palette.assign(7, {1, 2, 3, 4});
    p.infoTail = Masks({0xF800, 0x07E0, 0x001F, 0});
    p.pixelData = Bytes(16, 0xFF);
    const RunResult r = DitherInMemory(BuildBmp(p));
    ASSERT_TRUE(r.status.ok()) << r.status.reason;
    EXPECT_EQ(r.output.size(), 1078u + 2 * 4);
    EXPECT_EQ(Get32(r.output, 10), 1078u);               // bfOffBits
    EXPECT_EQ(Get32(r.output, 14), 40u);                 // biSize
    EXPECT_EQ(Get16(r.output, 28), 8);                   // biBitCount
    EXPECT_EQ(Get32(r.output, 30), 0u);                  // BI_RGB
    EXPECT_EQ(Get32(r.output, 34), 8u);                  // biSizeImage
    EXPECT_EQ(Get32(r.output, 46), 0u);                  // biClrUsed
    EXPECT_EQ(static_cast<int32_t>(Get32(r.output, 22)), -2);  // stored order kept
}
