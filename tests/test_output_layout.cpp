// Exact output bytes, compared with files laid out by hand from the input's fields.
#include <gtest/gtest.h>

#include "support/Reference.h"
#include "support/Run.h"

using namespace testsupport;

namespace {

// The 8-bit output the library must write for input parts `in` whose stored pixels dither
// to `dithered` (rows unpadded, stored order). `reserved` gives each palette entry's
// reserved byte.
Bytes ExpectedFile(const BmpParts& in, const Bytes& dithered, const Bytes& reserved, uint32_t clrUsed) {
    const uint32_t w = static_cast<uint32_t>(in.width);
    // A negative height marks a top-down picture. Sizes need the plain row count, so -9 becomes 9
    // here, while the header field below keeps the sign.
    const uint32_t rows = static_cast<uint32_t>(in.height < 0 ? -in.height : in.height);
    // BMP rows end on a four-byte boundary. At one byte a pixel, width 5 gives (5 + 3) / 4 * 4 = 8
    // and width 8 stays 8.
    const uint32_t stride = (w + 3) / 4 * 4;
    Bytes f;
    Put16(f, 0x4D42);
    // 1078 is 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes. An 8
    // x 3 picture therefore declares 1078 + 24 = 1102 bytes.
    Put32(f, 1078 + stride * rows);
    Put16(f, in.reserved1);
    Put16(f, in.reserved2);
    Put32(f, 1078);
    Put32(f, 40);
    Put32(f, w);
    Put32(f, static_cast<uint32_t>(in.height));
    Put16(f, 1);
    Put16(f, 8);
    Put32(f, 0);
    Put32(f, stride * rows);
    Put32(f, static_cast<uint32_t>(in.xppm));
    Put32(f, static_cast<uint32_t>(in.yppm));
    // The colour count is a parameter because it need not equal the input's: a 3-entry palette
    // comes out as 0, which in an 8-bit BMP means the full 256.
    Put32(f, clrUsed);
    Put32(f, in.clrImportant);
    for (int k = 0; k < 256; ++k) {
        const uint8_t v = static_cast<uint8_t>(k);
        // The palette is a gray ramp whatever colours the input had; just the fourth byte of an
        // entry can carry over. `reserved` must hold 256 bytes, since it is indexed without a
        // check.
        f.insert(f.end(), {v, v, v, reserved[static_cast<size_t>(k)]});
    }
    const Bytes padded = PadRows(dithered, w, rows);
    f.insert(f.end(), padded.begin(), padded.end());
    return f;
}

// A negative `h` gives a top-down picture with the same number of rows. The densities and the
// reserved word get unusual values, one of them negative, so that an output which drops, swaps or
// zeroes a field differs from the expected bytes.
BmpParts Colour24(int w, int h, uint32_t seed, uint8_t padFill = 0) {
    BmpParts p;
    p.width = w;
    p.height = h;
    p.xppm = 1234;
    p.yppm = -5;
    p.reserved1 = 7;
    p.pixelData = PadRows(NoiseBytes(static_cast<size_t>(3 * w * (h < 0 ? -h : h)), seed), static_cast<size_t>(3 * w),
                          static_cast<size_t>(h < 0 ? -h : h), padFill);
    return p;
}

// Undoes the row padding so that the reference functions see pixels alone. With 15-byte rows the
// stride is 16, so the second row is taken from bytes 16 to 30. `stored` must reach the end of the
// last row's pixels.
Bytes Unpad(const Bytes& stored, size_t rowBytes, size_t rows) {
    const size_t stride = (rowBytes + 3) / 4 * 4;
    Bytes out;
    for (size_t y = 0; y < rows; ++y)
        out.insert(out.end(), stored.begin() + static_cast<long>(y * stride),
                   stored.begin() + static_cast<long>(y * stride + rowBytes));
    return out;
}

// The palette is deliberately unlike the gray ramp of the output. The reserved byte wraps at 256,
// so entry 37 holds 259 - 256 = 3, and a shifted or constant copy would be noticed.
BmpParts Indexed8(int w, int h, uint32_t seed, uint8_t padFill = 0) {
    BmpParts p;
    p.width = w;
    p.height = h;
    p.bitCount = 8;
    p.clrUsed = 256;
    p.clrImportant = 17;
    for (int k = 0; k < 256; ++k)  // not a gray ramp, reserved bytes that must survive
        p.palette.push_back({static_cast<uint8_t>(255 - k), 9, 200, static_cast<uint8_t>(k * 7)});
    const size_t rows = static_cast<size_t>(h < 0 ? -h : h);
    p.pixelData = PadRows(NoiseBytes(static_cast<size_t>(w) * rows, seed), static_cast<size_t>(w), rows, padFill);
    return p;
}

// Gives one byte for each palette entry, so the result suits ExpectedFile when the palette has the
// full 256 entries, as Indexed8 makes it.
Bytes Reserved8(const BmpParts& p) {
    Bytes r;
    for (const auto& e : p.palette) r.push_back(e[3]);
    return r;
}

}  // namespace

TEST(ExactOutput, Usual24BitFile) {
    // Eight pixels of three bytes make 24-byte rows, already a multiple of four, so the stored
    // pixels can go to the reference without Unpad.
    const BmpParts in = Colour24(8, 3, 1);
    const RunResult r = DitherInMemory(BuildBmp(in));
    ASSERT_TRUE(r.status.ok()) << r.status.reason;
    const Bytes dithered = RefDither(RefGrayFromBgr(in.pixelData), 8, 3);
    EXPECT_EQ(r.output, ExpectedFile(in, dithered, Bytes(256, 0), 0));
    // The sizes are also checked as plain arithmetic at their header offsets, so that a slip in
    // ExpectedFile's own sums could not hide a wrong field.
    EXPECT_EQ(Get32(r.output, 2), 8u * 3 + 1078);  // bfSize
    EXPECT_EQ(Get32(r.output, 34), 8u * 3);        // biSizeImage
}

TEST(ExactOutput, Usual8BitFileKeepsItsHeadersAndReservedBytes) {
    const BmpParts in = Indexed8(12, 5, 2);
    const Bytes file = BuildBmp(in);
    const RunResult r = DitherInMemory(file);
    ASSERT_TRUE(r.status.ok()) << r.status.reason;
    // The first 54 bytes are the two headers. This input already has 8 bits, 256 colours and the
    // usual layout, so no header field has a reason to change.
    EXPECT_EQ(Bytes(r.output.begin(), r.output.begin() + 54), Bytes(file.begin(), file.begin() + 54));
    // The stored indices go to the dither as gray levels themselves; the palette's colours are not
    // looked up, though here they are far from gray.
    EXPECT_EQ(r.output, ExpectedFile(in, RefDither(in.pixelData, 12, 5), Reserved8(in), 256));
}

TEST(ExactOutput, EveryWidthResidueReadsAndWritesPaddedRows) {
    // Widths 1 to 8 meet each remainder modulo four twice. For 24 bits, widths 1, 2, 3 and 4 need
    // 1, 2, 3 and 0 filler bytes.
    for (int w = 1; w <= 8; ++w) {
        for (int h : {1, 9}) {
            // Filler bytes that another writer left at row ends must not be taken as pixels.
            const BmpParts c = Colour24(w, h, static_cast<uint32_t>(w * 31 + h), 0xAB);
            const RunResult rc = DitherInMemory(BuildBmp(c));
            ASSERT_TRUE(rc.status.ok()) << rc.status.reason;
            const Bytes bgr = Unpad(c.pixelData, static_cast<size_t>(3 * w), static_cast<size_t>(h));
            EXPECT_EQ(rc.output, ExpectedFile(c, RefDither(RefGrayFromBgr(bgr), w, h), Bytes(256, 0), 0)) << "24-bit w=" << w;

            const BmpParts i = Indexed8(w, h, static_cast<uint32_t>(w * 17 + h), 0xCD);
            const RunResult ri = DitherInMemory(BuildBmp(i));
            ASSERT_TRUE(ri.status.ok()) << ri.status.reason;
            const Bytes idx = Unpad(i.pixelData, static_cast<size_t>(w), static_cast<size_t>(h));
            EXPECT_EQ(ri.output, ExpectedFile(i, RefDither(idx, w, h), Reserved8(i), 256)) << "8-bit w=" << w;
        }
    }
    // A 24-bit picture 5 pixels wide: 15-byte input rows padded to 16, output rows of 8.
    const RunResult r = DitherInMemory(BuildBmp(Colour24(5, 2, 3)));
    EXPECT_EQ(r.output.size(), 1078u + 2 * 8);
    EXPECT_EQ(Get32(r.output, 34), 16u);
}

TEST(ExactOutput, TopDownKeepsItsNegativeHeightAndStoredOrder) {
    const BmpParts in = Colour24(10, -9, 4);
    const RunResult r = DitherInMemory(BuildBmp(in));
    ASSERT_TRUE(r.status.ok()) << r.status.reason;
    // Rows are 30 bytes in a stride of 32. They are dithered in stored order, with no flip, so the
    // first stored row is also the first row of the output.
    const Bytes bgr = Unpad(in.pixelData, 30, 9);
    EXPECT_EQ(r.output, ExpectedFile(in, RefDither(RefGrayFromBgr(bgr), 10, 9), Bytes(256, 0), 0));
    EXPECT_EQ(static_cast<int32_t>(Get32(r.output, 22)), -9);
}

TEST(ExactOutput, ThirtyTwoBitPixelsAreFourBytesWithTheFourthIgnored) {
    BmpParts in;
    in.width = 6;
    in.height = 4;
    in.bitCount = 32;
    in.pixelData = NoiseBytes(6 * 4 * 4, 5);
    Bytes bgr;
    // Copies three bytes out of each four: pixel 1 comes from bytes 4 to 6, and byte 7 is passed
    // over. Four-byte pixels never need row padding.
    for (size_t i = 0; i < 24; ++i) bgr.insert(bgr.end(), in.pixelData.begin() + static_cast<long>(4 * i),
                                              in.pixelData.begin() + static_cast<long>(4 * i + 3));
    const RunResult r = DitherInMemory(BuildBmp(in));
    ASSERT_TRUE(r.status.ok()) << r.status.reason;
    EXPECT_EQ(r.output, ExpectedFile(in, RefDither(RefGrayFromBgr(bgr), 6, 4), Bytes(256, 0), 0));
}

TEST(ExactOutput, EmptyPictureIsHeadersAndGrayPalette) {
    for (auto wh : {std::pair<int, int>{0, 5}, {4, 0}, {0, 0}}) {
        BmpParts in;
        in.width = wh.first;
        in.height = wh.second;
        const RunResult r = DitherInMemory(BuildBmp(in));
        ASSERT_TRUE(r.status.ok()) << r.status.reason;
        // With either side zero there is no pixel data, so the file ends right after the palette,
        // at 1078 bytes.
        EXPECT_EQ(r.output, ExpectedFile(in, {}, Bytes(256, 0), 0));
        EXPECT_EQ(Get32(r.output, 2), 1078u);
        EXPECT_EQ(Get32(r.output, 34), 0u);
    }
}

TEST(ExactOutput, PixelsComeFromTheOffsetAndThePaletteHasClrUsedEntries) {
    // 8-bit with a 3-entry palette, a gap before the pixels and bfOffBits pointing past it.
    BmpParts in;
    in.width = 4;
    in.height = 2;
    in.bitCount = 8;
    in.clrUsed = 3;
    in.palette = {{1, 2, 3, 0x11}, {4, 5, 6, 0x22}, {7, 8, 9, 0x33}};
    in.gap = 20;
    in.pixelData = {0, 100, 200, 255, 4, 8, 16, 32};
    const RunResult r = DitherInMemory(BuildBmp(in));
    ASSERT_TRUE(r.status.ok()) << r.status.reason;
    // Palette slots beyond the input's three entries have no source byte and must be written with
    // 0.
    Bytes reserved(256, 0);
    reserved[0] = 0x11;
    reserved[1] = 0x22;
    reserved[2] = 0x33;
    EXPECT_EQ(r.output, ExpectedFile(in, RefDither(in.pixelData, 4, 2), reserved, 0));
}

TEST(LoadSave, WithoutProcessingRewritesTheUsualFileUnchanged) {
    // Both pictures have row lengths divisible by four and the usual headers, so saving has
    // nothing to normalise and can be held to the same bytes. The braced list keeps the two
    // temporary files alive while the loop refers to them.
    for (const Bytes& file : {BuildBmp(Colour24(8, 3, 6)), BuildBmp(Indexed8(12, 2, 7))}) {
        tbd::CBMPImage img;
        ASSERT_TRUE(img.LoadFromMemory(file.data(), file.size()));
        Bytes out;
        ASSERT_TRUE(img.SaveToMemory(out));
        EXPECT_EQ(out, file);
    }
}
