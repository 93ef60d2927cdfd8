// The BMP variants beyond the usual 8- and 24-bit files: low-depth palettes, bitfields,
// RLE, OS/2 and larger Windows headers; the other formats' headers, EXIF blocks, resolutions
// and row layouts. Expected gray levels are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(TBD_HAVE_JPEG)
#include <jpeglib.h>  // after stdio.h: it needs size_t and FILE
#endif

#include "Exif.h"
#include "FormatCodecs.h"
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

// 32-bit little-endian words: BMP colour masks, EXIF rationals.
Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words) Put32(b, w);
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
        {16, 3, Words({0xF800, 0x07E0, 0x001F}), (1u << 11) | (63u << 5) | 30u, 246, 255, 8},
        // 4-4-4 with alpha bits set, which are ignored
        {16, 3, Words({0x0F00, 0x00F0, 0x000F}), 0xF000u | (15u << 8) | (1u << 4) | 7u, 119, 17, 255},
        // 1-bit channels
        {16, 3, Words({0x4, 0x2, 0x1}), 0b101u, 255, 0, 255},
        // default 32-bit: bytes as they are, the fourth ignored
        {32, 0, {}, 0xAB102030u, 0x30, 0x20, 0x10},
        // 10-10-10 (+2 alpha): 1023 -> 255, 512 -> 127, 1 -> 0
        {32, 3, Words({0x3FF00000, 0x000FFC00, 0x000003FF}), (1023u << 20) | (512u << 10) | 1u, 0, 127, 255},
        // alpha bitfields (four masks after the header), channel order changed
        {32, 6, Words({0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}), 0x7F112233u, 0x11, 0x22, 0x33},
        // a full 32-bit channel
        {32, 3, Words({0xFFFFFFFFu, 0, 0}), 0, 0, 0, 0},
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
        p.infoTail = Words({0xF800, 0x07E0, 0x001F, 0});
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
    p.infoTail = Words({0xF800, 0x07E0, 0x001F, 0});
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

// --- The readers beyond BMP, on files written byte by byte

namespace {

using Reader = tbd::CStatus (*)(tbd::CByteSource&, const tbd::SReadOptions&, tbd::SGrayPlane&);

// A picture through one reader: its gray plane, top row first.
Bytes ReadThrough(Reader read, const std::string& file, tbd::CStatus* status) {
    tbd::CMemorySource src(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    tbd::SGrayPlane plane;
    *status = read(src, tbd::SReadOptions{}, plane);
    if (!status->ok()) return {};
    return Bytes(plane.pixels.get(), plane.pixels.get() + uint64_t{plane.width} * plane.height);
}

// An APP1 payload: "Exif\0\0" and a TIFF structure whose first IFD holds `entries`
// (tag, type, count, value or offset), followed by `extra` bytes (offsets count from the
// TIFF header, so the extra bytes start at 8 + 2 + 12 n + 4).
Bytes ExifBlock(bool little, std::initializer_list<std::array<uint32_t, 4>> entries, const Bytes& extra = {}) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](uint32_t v) {
        little ? Put16(b, v) : (b.push_back(static_cast<uint8_t>(v >> 8)), b.push_back(static_cast<uint8_t>(v)));
    };
    auto u32 = [&](uint32_t v) { little ? (u16(v & 0xFFFF), u16(v >> 16)) : (u16(v >> 16), u16(v & 0xFFFF)); };
    b.push_back(little ? 'I' : 'M');
    b.push_back(little ? 'I' : 'M');
    u16(42);
    u32(8);
    u16(static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries) {
        u16(e[0]);
        u16(e[1]);
        u32(e[2]);
        if (e[1] == 3 || e[1] == 8) {  // a short sits in the first two bytes of the field
            u16(e[3]);
            u16(0);
        } else if (e[1] == 1 || e[1] == 6) {
            b.push_back(static_cast<uint8_t>(e[3]));
            b.insert(b.end(), 3, 0);
        } else {
            u32(e[3]);
        }
    }
    u32(0);
    for (size_t i = 0; i < extra.size(); i += 4)  // extra: 32-bit words in the block's order
        u32(Get32(extra, i));
    return b;
}

}  // namespace

TEST(Formats, NetpbmHeadersAsNetpbmReadsThem) {
    struct Case { const char* name; std::string file; Bytes gray; };
    const Case cases[] = {
        {"comment right after the magic", "P5#made by hand\n2 1\n255\n\x10\x20", {16, 32}},
        {"comment after the magic of plain PPM", "P3#rgb\n1 1 255 30 60 90\n", {60}},
        {"comment after every token", "P5\n#a\n2#b\n1#c\n255\n\x01\x02", {1, 2}},
        {"PAM with a comment after the magic", "P7#c\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x80", {128}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(tbd::LooksLikePnm(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size())) << c.name;
        tbd::CStatus st;
        EXPECT_EQ(ReadThrough(testsupport::ReadPnm, c.file, &st), c.gray) << c.name << ": " << st.reason;
    }
    const std::string notPnm = "P6x\n1 1 255\n";
    EXPECT_FALSE(tbd::LooksLikePnm(reinterpret_cast<const uint8_t*>(notPnm.data()), notPnm.size()));
}

TEST(Formats, ExifOrientationInAnyIntegerTypeAndResolution) {
    // Cameras store the orientation as SHORT (3), and some as LONG (4) or SLONG (9).
    struct Case { const char* name; Bytes block; int orientation; double x, y; tbd::EResolutionUnit unit; };
    const auto none = tbd::EResolutionUnit::Unknown, inch = tbd::EResolutionUnit::Inch;
    // extra bytes start at 8 + 2 + 12 n + 4: 50 for three entries, 38 for two
    const Case cases[] = {
        {"SHORT", ExifBlock(true, {{0x0112, 3, 1, 6}}), 6, 0, 0, none},
        {"SHORT, big-endian", ExifBlock(false, {{0x0112, 3, 1, 8}}), 8, 0, 0, none},
        {"LONG", ExifBlock(true, {{0x0112, 4, 1, 6}}), 6, 0, 0, none},
        {"LONG, big-endian", ExifBlock(false, {{0x0112, 4, 1, 5}}), 5, 0, 0, none},
        {"SLONG", ExifBlock(true, {{0x0112, 9, 1, 3}}), 3, 0, 0, none},
        {"BYTE", ExifBlock(true, {{0x0112, 1, 1, 7}}), 7, 0, 0, none},
        {"two values", ExifBlock(true, {{0x0112, 3, 2, 6}}), 1, 0, 0, none},
        {"out of range", ExifBlock(true, {{0x0112, 4, 1, 9}}), 1, 0, 0, none},
        {"negative", ExifBlock(true, {{0x0112, 9, 1, 0xFFFFFFFA}}), 1, 0, 0, none},
        {"a rational", ExifBlock(true, {{0x0112, 5, 1, 38}}, Words({6, 1})), 1, 0, 0, none},
        {"300 dpi", ExifBlock(true, {{0x011A, 5, 1, 50}, {0x011B, 5, 1, 58}, {0x0128, 3, 1, 2}}, Words({300, 1, 600, 2})),
         1, 300, 300, inch},
        {"inches unless said", ExifBlock(false, {{0x011A, 5, 1, 38}, {0x011B, 5, 1, 46}}, Words({72, 1, 144, 1})), 1, 72, 144,
         inch},
        {"per centimetre", ExifBlock(true, {{0x011A, 5, 1, 50}, {0x011B, 5, 1, 50}, {0x0128, 3, 1, 3}}, Words({118, 1})), 1,
         118, 118, tbd::EResolutionUnit::Centimetre},
        {"no unit: a ratio only", ExifBlock(true, {{0x011A, 5, 1, 50}, {0x011B, 5, 1, 50}, {0x0128, 3, 1, 1}}, Words({1, 1})),
         1, 0, 0, none},
        {"a zero denominator", ExifBlock(true, {{0x011A, 5, 1, 38}, {0x011B, 5, 1, 38}}, Words({300, 0})), 1, 0, 0, none},
        {"a rational past the end", ExifBlock(true, {{0x011A, 5, 1, 4000}, {0x011B, 5, 1, 38}}, Words({300, 1})), 1, 0, 0,
         none},
    };
    for (const Case& c : cases) {
        const tbd::SExif e = tbd::ReadExif(c.block.data(), c.block.size());
        EXPECT_EQ(e.orientation, c.orientation) << c.name;
        EXPECT_EQ(e.resolution.unit, c.unit) << c.name;
        if (c.unit != none) {
            EXPECT_DOUBLE_EQ(e.resolution.x, c.x) << c.name;
            EXPECT_DOUBLE_EQ(e.resolution.y, c.y) << c.name;
        }
    }
    // every cut of a block is read without reading past it
    const Bytes full = ExifBlock(true, {{0x0112, 4, 1, 6}, {0x011A, 5, 1, 38}}, Words({300, 1}));
    for (size_t n = 0; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
        EXPECT_LE(tbd::ReadExif(cut.data(), cut.size()).orientation, 8) << n;
    }
}

TEST(Formats, ResolutionsConvertAsTheirFormatsStoreThem) {
    using R = tbd::SResolution;
    EXPECT_EQ(R::PerInch(300, 300).XPerMetre(), 11811u);  // as PNG and BMP writers store 300 dpi
    EXPECT_EQ(R::PerInch(72, 72).XPerMetre(), 2835u);
    EXPECT_EQ(R::PerMetreOf(11811, 7992).XPerMetre(), 11811u);  // metres kept exactly
    EXPECT_EQ(R::PerMetreOf(11811, 7992).YPerMetre(), 7992u);
    const R inches = R::PerMetreOf(11811, 7992).InWholeInches();  // 300 and 203 dpi as set
    EXPECT_EQ(inches.unit, tbd::EResolutionUnit::Inch);
    EXPECT_DOUBLE_EQ(inches.x, 300);
    EXPECT_DOUBLE_EQ(inches.y, 203);
    EXPECT_EQ(R::PerMetreOf(11800, 11800).InWholeInches().unit, tbd::EResolutionUnit::Centimetre);  // 299.72 dpi
    EXPECT_FALSE(R::PerMetreOf(0, 11811).known());
    EXPECT_FALSE(R::PerInch(1e30, 300).known());
    EXPECT_FALSE(R::PerInch(std::nan(""), 300).known());
}

TEST(Formats, PremultipliedAlphaAndInkBecomeGrayOnce) {
    // A white picture at 50 % opacity stays white over white, whichever way alpha is stored.
    struct Case { const char* name; tbd::ERowLayout layout; Bytes pixel; bool black; uint8_t gray; };
    using L = tbd::ERowLayout;
    const Case cases[] = {
        {"straight white, half opaque", L::Rgba, {255, 255, 255, 128}, false, 255},
        {"premultiplied white, half opaque", L::RgbaPremultiplied, {128, 128, 128, 128}, false, 255},
        {"premultiplied white over black", L::RgbaPremultiplied, {128, 128, 128, 128}, true, 128},
        {"premultiplied gray 100 at 40 %", L::RgbaPremultiplied, {40, 40, 40, 102}, false, 193},  // 40 + 153
        {"premultiplied, transparent", L::RgbaPremultiplied, {0, 0, 0, 0}, false, 255},
        {"premultiplied colour above its alpha", L::RgbaPremultiplied, {200, 200, 200, 100}, false, 255},
        {"premultiplied gray and alpha", L::GrayAlphaPremultiplied, {50, 200}, false, 105},  // 50 + 55
        {"straight gray and alpha", L::GrayAlpha, {50, 200}, false, 94},
        {"no ink", L::Cmyk, {0, 0, 0, 0}, false, 255},
        {"full black ink", L::Cmyk, {0, 0, 0, 255}, false, 0},
        {"cyan", L::Cmyk, {255, 0, 0, 0}, false, 170},                // (0 + 255 + 255) / 3
        {"half cyan, half black", L::Cmyk, {128, 0, 0, 128}, false, 105},  // (63 + 127 + 127) / 3
    };
    for (const Case& c : cases) {
        tbd::STone tone;
        tone.blackBackground = c.black;
        uint8_t gray = 0;
        tbd::GrayRow(tone, c.layout, c.pixel.data(), &gray, 1);
        EXPECT_EQ(gray, c.gray) << c.name;
    }
}

#if defined(TBD_HAVE_JPEG)
namespace {

// A baseline gray JPEG of the pixels, with an APP1 block when given.
Bytes EncodeJpeg(const Bytes& gray, uint32_t w, uint32_t h, const Bytes& app1 = {}) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w, c.image_height = h, c.input_components = 1, c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    if (!app1.empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    for (uint32_t y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<uint8_t*>(gray.data()) + size_t{y} * w;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes b(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return b;
}

}  // namespace

// A JPEG is decoded at the scale the stages after it ask for, which they ask of the picture as
// shown (a quarter turn swaps its sides); each decoded pixel is about the mean of the block of
// the whole picture it stands for.
TEST(Formats, JpegDecodedAtTheScaleAskedForOfThePictureAsShown) {
    const uint32_t w = 203, h = 130;  // neither a multiple of 8
    Bytes gray(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) gray[size_t{y} * w + x] = static_cast<uint8_t>(40 + (x + 2 * y) % 170);
    struct Case { int orientation; unsigned scale; uint32_t askedW, askedH, planeW, planeH; };
    const Case cases[] = {
        {1, 1, w, h, w, h}, {1, 2, w, h, 102, 65}, {1, 4, w, h, 51, 33}, {1, 8, w, h, 26, 17},
        {6, 4, h, w, 33, 51},  // turned a quarter to show: asked as 130 x 203
        {1, 3, w, h, w, h},    // not a scale the decoder has: the whole picture
    };
    tbd::SGrayPlane whole;
    for (const Case& c : cases) {
        const Bytes file = EncodeJpeg(gray, w, h, c.orientation == 1 ? Bytes{} : ExifBlock(true, {{0x0112, 3, 1, 6}}));
        tbd::CMemorySource src(file.data(), file.size());
        tbd::SReadOptions options;
        uint32_t askedW = 0, askedH = 0;
        options.decodeScale = [&](uint32_t aw, uint32_t ah) { return askedW = aw, askedH = ah, c.scale; };
        tbd::SGrayPlane plane;
        const tbd::CStatus st = tbd::ReadJpeg(src, options, plane);
        ASSERT_TRUE(st.ok()) << st.reason;
        EXPECT_TRUE(askedW == c.askedW && askedH == c.askedH) << c.scale << ": asked " << askedW << " x " << askedH;
        ASSERT_TRUE(plane.width == c.planeW && plane.height == c.planeH) << c.scale << ": " << plane.width << " x " << plane.height;
        const bool scaled = c.scale == 2 || c.scale == 4 || c.scale == 8;
        EXPECT_EQ(plane.decoded.scale, scaled ? c.scale : 1u);
        if (scaled) EXPECT_TRUE(plane.decoded.fullWidth == c.askedW && plane.decoded.fullHeight == c.askedH);
        if (c.scale == 1) whole = std::move(plane);
        if (c.orientation != 1 || !scaled) continue;
        // each pixel against the mean of its block of the whole decoding, inside the picture
        double worst = 0;
        for (uint32_t y = 0; y + 1 < plane.height; ++y)
            for (uint32_t x = 0; x + 1 < plane.width; ++x) {
                double sum = 0;
                for (uint32_t j = 0; j < c.scale; ++j)
                    for (uint32_t i = 0; i < c.scale; ++i) sum += whole.pixels[size_t{y * c.scale + j} * w + x * c.scale + i];
                worst = std::max(worst, std::abs(plane.pixels[size_t{y} * plane.width + x] - sum / (c.scale * c.scale)));
            }
        EXPECT_LT(worst, 3) << c.scale;
    }
}
#endif
