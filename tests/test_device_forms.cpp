// The device forms of indexed rows: packed rows, the two planes of two-ink panels and the C
// header, read back bit by bit, and the header compiled as C and C++.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "CHeaderWriter.h"
#include "DotPacking.h"
#include "PackedRows.h"
#include "PalettePresets.h"

#if defined(TBD_HOST_CC)
#include <cstdlib>
#include <fstream>

#include "support/TempDir.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// Bit i of a packed row, counted from the most significant bit of its first byte.
int Bit(const Bytes& row, size_t i) { return row[i / 8] >> (7 - i % 8) & 1; }

Bytes RandomValues(size_t n, unsigned bits, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes v(n);
    for (auto& x : v) x = static_cast<uint8_t>(rng() % (1u << bits));
    return v;
}

// The hex bytes of the array `name` in a C header.
Bytes ArrayBytes(const std::string& text, const std::string& name) {
    const size_t start = text.find(" " + name + "[");
    if (start == std::string::npos) return {};
    const size_t open = text.find('{', start), close = text.find('}', open);
    Bytes out;
    const std::string body = text.substr(open + 1, close - open - 1);
    std::regex hex("0x([0-9a-f]{2}),");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), hex); it != std::sregex_iterator(); ++it)
        out.push_back(static_cast<uint8_t>(std::stoi((*it)[1].str(), nullptr, 16)));
    return out;
}

std::string Header(const tbd::SCHeader& h, const Bytes& data) {
    std::vector<uint8_t> text;
    tbd::CVectorSink sink(text);
    tbd::CCHeaderWriter w;
    EXPECT_TRUE(w.Begin(h, sink).ok());
    // in uneven pieces, as bands would bring them
    for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 7 + 1)
        EXPECT_TRUE(w.Write(data.data() + at, std::min(piece, data.size() - at), sink).ok());
    EXPECT_TRUE(w.End(sink).ok());
    return std::string(text.begin(), text.end());
}

}  // namespace

TEST(PackedRows, ValuesGoMostSignificantBitFirstAndRowsArePaddedWithZeros) {
    for (unsigned bits : {1u, 2u, 4u, 8u})
        for (size_t width = 0; width < 20; ++width) {
            const Bytes values = RandomValues(width, bits, static_cast<uint32_t>(bits * 100 + width));
            Bytes row((width * bits + 7) / 8, 0xAA);
            tbd::PackRow(values.data(), width, bits, row.data());
            for (size_t x = 0; x < width; ++x) {
                int v = 0;
                for (unsigned b = 0; b < bits; ++b) v = v << 1 | Bit(row, x * bits + b);
                ASSERT_EQ(v, values[x]) << bits << " bits, width " << width << ", pixel " << x;
            }
            for (size_t i = width * bits; i < row.size() * 8; ++i) ASSERT_EQ(Bit(row, i), 0) << "padding";
        }
    const struct {
        uint32_t count;
        unsigned bits;
    } depths[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {256, 8}};
    for (const auto& d : depths) EXPECT_EQ(tbd::PackedBits(d.count), d.bits) << d.count;
}

// A 1-bit picture's dot is set wherever its byte is not zero, whichever bits that byte has
// (a gray 255, an index 1, or any other): every single bit in every place of the eight, at
// widths around the whole bytes.
TEST(PackedRows, DotsAreSetForAnyByteThatIsNotZero) {
    uint32_t seed = 7;
    for (size_t width = 0; width < 41; ++width)
        for (int round = 0; round < 4; ++round) {
            Bytes dots(width);
            for (uint8_t& d : dots) {
                seed = seed * 1103515245u + 12345u;
                d = (seed >> 16) % 3 == 0 ? 0 : static_cast<uint8_t>(1u << (seed >> 24) % 8 | (round == 3 ? 0xF0 : 0));
            }
            Bytes row((width + 7) / 8 + 1, 0xAA);
            tbd::PackDots(dots.data(), width, row.data());
            for (size_t x = 0; x < width; ++x) ASSERT_EQ(Bit(row, x), dots[x] != 0 ? 1 : 0) << "width " << width << ", dot " << x;
            for (size_t i = width; i < (width + 7) / 8 * 8; ++i) ASSERT_EQ(Bit(row, i), 0) << "padding";
            ASSERT_EQ(row.back(), 0xAA) << "past the row";
        }
}

TEST(TwoPlanes, BlackPlaneRowsThenTheColourPlane) {
    tbd::SDevicePalette bwr;
    tbd::PaletteOfPreset(*tbd::FindPalettePreset("bwr"), bwr);
    tbd::EInk roles[256];
    ASSERT_TRUE(tbd::TwoInkRoles(bwr, roles));
    EXPECT_EQ(roles[0], tbd::EInk::Black);
    EXPECT_EQ(roles[1], tbd::EInk::Paper);
    EXPECT_EQ(roles[2], tbd::EInk::Colour);
    tbd::SDevicePalette reordered = bwr;  // the inks are found by their colours, not their places
    std::swap(reordered.native[0], reordered.native[2]);
    ASSERT_TRUE(tbd::TwoInkRoles(reordered, roles));
    EXPECT_EQ(roles[0], tbd::EInk::Colour);
    EXPECT_EQ(roles[2], tbd::EInk::Black);
    tbd::SDevicePalette four;
    tbd::PaletteOfPreset(*tbd::FindPalettePreset("bwry"), four);
    EXPECT_FALSE(tbd::TwoInkRoles(four, roles));

    ASSERT_TRUE(tbd::TwoInkRoles(bwr, roles));
    const size_t w = 13, h = 5;
    const Bytes indices = [] {
        Bytes b = RandomValues(w * h, 2, 4);
        for (auto& v : b) v = v % 3;
        return b;
    }();
    for (bool inkIsZero : {false, true}) {
        tbd::CTwoPlanes planes;
        ASSERT_TRUE(planes.Start(w, h, roles, 3, inkIsZero).ok());
        std::vector<uint8_t> out;
        tbd::CVectorSink sink(out);
        ASSERT_TRUE(planes.Run(indices.data(), 2, sink).ok());
        ASSERT_EQ(out.size(), 2 * planes.RowBytes());  // black rows go out at once
        ASSERT_TRUE(planes.Run(indices.data() + 2 * w, 3, sink).ok());
        ASSERT_TRUE(planes.Finish(sink).ok());
        const size_t rowBytes = (w + 7) / 8;
        ASSERT_EQ(out.size(), 2 * h * rowBytes);
        for (size_t plane = 0; plane < 2; ++plane)
            for (size_t y = 0; y < h; ++y) {
                const Bytes row(out.begin() + static_cast<long>((plane * h + y) * rowBytes),
                                out.begin() + static_cast<long>((plane * h + y + 1) * rowBytes));
                for (size_t x = 0; x < w; ++x) {
                    const bool ink = indices[y * w + x] == (plane == 0 ? 0 : 2);
                    ASSERT_EQ(Bit(row, x), ink != inkIsZero) << plane << " " << x << "," << y;
                }
                for (size_t i = w; i < rowBytes * 8; ++i) ASSERT_EQ(Bit(row, i), 0);
            }
    }
}

TEST(CHeader, NamesComeFromTheOutputFileName) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"picture.h", "picture"},   {"out/door-sign.h", "door_sign"}, {"C:\\sketch\\Logo.H", "Logo"},
        {"2in13 b.h", "image_2in13_b"}, {"int.h", "int_image"},       {".h", "image"},
        {"---.h", "image"},         {"caf\xc3\xa9.h", "caf__"},       {"noext", "noext"},
        {"a.b.c", "a_b"},
        // <stdint.h>'s and <stddef.h>'s types and macros, and names whose own macros would be
        // theirs (INT8_WIDTH, SIZE_WIDTH)
        {"uint8_t.h", "uint8_t_image"}, {"uint32_t.h", "uint32_t_image"}, {"int8_t.h", "int8_t_image"},
        {"size_t.h", "size_t_image"}, {"INT8_MAX.h", "INT8_MAX_image"}, {"UINT_LEAST16_C.h", "UINT_LEAST16_C_image"},
        {"int8.h", "int8_image"}, {"Size.h", "Size_image"}, {"NULL.h", "NULL_image"}, {"offsetof.h", "offsetof_image"},
        {"uint8_type.h", "uint8_type"}, {"INT8_max.h", "INT8_max"}, {"sizes.h", "sizes"},
    };
    for (const auto& c : cases) EXPECT_EQ(tbd::CHeaderName(c.path), c.name) << c.path;
}

TEST(CHeader, HoldsThePackedBytesSizesAndPalette) {
    tbd::SDevicePalette acep7;
    tbd::PaletteOfPreset(*tbd::FindPalettePreset("acep7"), acep7);
    tbd::SCHeader h;
    h.outputPath = "pics/photo.h";
    h.width = 37;
    h.height = 5;
    h.bitsPerPixel = 4;
    h.palette = &acep7;
    const Bytes data = RandomValues(19 * 5, 8, 1);
    const std::string text = Header(h, data);
    EXPECT_EQ(ArrayBytes(text, "photo"), data);
    for (const char* line : {"#define PHOTO_WIDTH 37\n", "#define PHOTO_HEIGHT 5\n", "#define PHOTO_BITS_PER_PIXEL 4\n",
                             "#define PHOTO_ROW_BYTES 19\n", "#define PHOTO_COLOURS 7\n", "#ifndef PHOTO_H\n",
                             "0x000000, 0xffffff, 0x00ff00, 0x0000ff, 0xff0000, 0xffff00, 0xff8000,"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    tbd::SDevicePalette bwr;
    tbd::PaletteOfPreset(*tbd::FindPalettePreset("bwr"), bwr);
    h.palette = &bwr;
    h.bitsPerPixel = 1;
    h.twoPlanes = true;
    const Bytes planes = RandomValues(2 * 5 * 5, 8, 2);
    const std::string two = Header(h, planes);
    EXPECT_EQ(ArrayBytes(two, "photo_black"), Bytes(planes.begin(), planes.begin() + 25));
    EXPECT_EQ(ArrayBytes(two, "photo_colour"), Bytes(planes.begin() + 25, planes.end()));

    // too many or too few bytes, and setups that cannot be written
    std::vector<uint8_t> text2;
    tbd::CVectorSink sink(text2);
    tbd::CCHeaderWriter w;
    ASSERT_TRUE(w.Begin(h, sink).ok());
    EXPECT_FALSE(w.End(sink).ok());
    EXPECT_FALSE(w.Write(Bytes(51).data(), 51, sink).ok());
    h.twoPlanes = false;
    EXPECT_FALSE(w.Begin(h, sink).ok()) << "3 colours in 1 bit";
    h.bitsPerPixel = 3;
    EXPECT_FALSE(w.Begin(h, sink).ok());
    h.bitsPerPixel = 2;
    h.width = 0;
    EXPECT_FALSE(w.Begin(h, sink).ok());
}

#if defined(TBD_HOST_CC)
// The header in a sketch-like program, built with warnings as errors as C99, C11, C++11 and
// C++17, which prints what it holds.
TEST(CHeader, CompilesAsCAndCxxWithEveryWarning) {
    testsupport::TempDir dir;
    tbd::SDevicePalette bwr;
    tbd::PaletteOfPreset(*tbd::FindPalettePreset("bwr"), bwr);
    const Bytes data = RandomValues(3 * 4 * 2, 8, 3);
    tbd::SCHeader h;
    h.outputPath = "door-sign.h";
    h.width = 20;
    h.height = 4;
    h.bitsPerPixel = 2;
    h.palette = &bwr;
    const Bytes packed(data.begin(), data.begin() + 20);
    std::ofstream(dir / "door-sign.h") << Header(h, packed);
    h.outputPath = "two.h";
    h.bitsPerPixel = 1;
    h.twoPlanes = true;
    h.height = 4;
    std::ofstream(dir / "two.h") << Header(h, data);
    // names of <stdint.h> and <stddef.h>, included after them
    h.twoPlanes = false;
    h.bitsPerPixel = 2;
    for (const char* name : {"uint8_t.h", "INT8_MAX.h", "size.h"}) {
        h.outputPath = name;
        std::ofstream(dir / name) << Header(h, packed);
    }
    std::ofstream(dir / "main.c") << "#include <stddef.h>\n#include <stdint.h>\n#include <stdio.h>\n"
                                     "#include \"door-sign.h\"\n#include \"two.h\"\n"
                                     "#include \"uint8_t.h\"\n#include \"INT8_MAX.h\"\n#include \"size.h\"\n"
                                     "int main(void) {\n"
                                     "    if (sizeof uint8_t_image + sizeof INT8_MAX_image + SIZE_IMAGE_WIDTH == 0) return 1;\n"
                                     "    unsigned long sum = 0;\n    unsigned i;\n"
                                     "    for (i = 0; i < sizeof door_sign; ++i) sum += door_sign[i];\n"
                                     "    for (i = 0; i < sizeof two_black; ++i) sum += two_black[i] + 2u * two_colour[i];\n"
                                     "    printf(\"%d %d %d %d %lu %lx\\n\", DOOR_SIGN_WIDTH, DOOR_SIGN_HEIGHT, DOOR_SIGN_BITS_PER_PIXEL,\n"
                                     "           DOOR_SIGN_ROW_BYTES, sum, (unsigned long)door_sign_colour_of(2));\n"
                                     "    return 0;\n}\n";
    unsigned long sum = 0;
    for (size_t i = 0; i < 20; ++i) sum += data[i];
    for (size_t i = 0; i < 12; ++i) sum += data[i] + 2u * data[12 + i];
    const std::string want = "20 4 2 5 " + std::to_string(sum) + " ff0000\n";
    const std::string flags = " -Wall -Wextra -pedantic -Werror -o " + (dir / "prog") + " ";
    for (const std::string compiler : {std::string(TBD_HOST_CC) + " -x c -std=c99", std::string(TBD_HOST_CC) + " -x c -std=c11",
                                       std::string(TBD_HOST_CXX) + " -x c++ -std=c++11", std::string(TBD_HOST_CXX) + " -x c++ -std=c++17"}) {
        const std::string build = compiler + flags + (dir / "main.c") + " 2>" + (dir / "errors");
        ASSERT_EQ(std::system(build.c_str()), 0) << build << "\n" << [&] {
            const Bytes e = testsupport::ReadFile(dir / "errors");
            return std::string(e.begin(), e.end());
        }();
        ASSERT_EQ(std::system(((dir / "prog") + " >" + (dir / "printed")).c_str()), 0);
        const Bytes printed = testsupport::ReadFile(dir / "printed");
        EXPECT_EQ(std::string(printed.begin(), printed.end()), want) << compiler;
    }
}
#endif
