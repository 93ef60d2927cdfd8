// The threshold matrix, the gray rule and the dither rule.
#include <gtest/gtest.h>

#include <set>

#include "ThresholdMaps.h"
#include "support/Reference.h"
#include "support/Run.h"

using namespace testsupport;

// Both indexings must agree: the map is stored row by row, while m and RefMatrix take the picture
// column first.
TEST(ThresholdMatrix, MatchesTheBitFormulaAndHoldsEveryValueOnce) {
    const tbd::SThresholdMap& map = tbd::kBayerMap8;
    ASSERT_EQ(map.width, 8u);
    ASSERT_EQ(map.height, 8u);
    ASSERT_EQ(map.levels, 64u);
    int m[8][8];  // m[x][y]: the value for column x of row y, held row by row
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) m[x][y] = map.values[y * 8 + x];
    std::set<int> seen;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(m[r][c], RefMatrix(r, c)) << r << "," << c;
            seen.insert(m[r][c]);
        }
    // A set drops duplicates, so 64 members with least 0 and greatest 63 can only be 0 to 63, once
    // each.
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 63);
    // These follow m, not the storage: firstRow runs down column 0 of the map (values[8] is 32)
    // and firstCol along its stored row 0 (values[1] is 48).
    const int firstRow[8] = {0, 32, 8, 40, 2, 34, 10, 42};
    const int firstCol[8] = {0, 48, 12, 60, 3, 51, 15, 63};
    const int lastRow[8] = {63, 31, 55, 23, 61, 29, 53, 21};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m[0][i], firstRow[i]);
        EXPECT_EQ(m[i][0], firstCol[i]);
        EXPECT_EQ(m[7][i], lastRow[i]);
    }
}

namespace {

// An 8-bit picture of one gray level (index = gray), 16 x 16: four full 8x8 blocks.
Bytes UniformGray8(uint8_t level, int w = 16, int h = 16) {
    BmpParts p;
    p.width = w;
    p.height = h;
    p.bitCount = 8;
    p.palette = GrayPalette();
    // BMP rows take a multiple of four bytes: widths 8 and 16 fit as they are, width 1 needs three
    // more.
    p.pixelData = PadRows(Bytes(static_cast<size_t>(w * h), level), static_cast<size_t>(w), static_cast<size_t>(h));
    return BuildBmp(p);
}

// (bx, by) is the block's top left pixel and w the row length without padding; the whole block
// must lie inside the picture.
int WhiteInBlock(const Bytes& px, int w, int bx, int by) {
    int n = 0;
    for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) n += px[static_cast<size_t>(y * w + x)] == 255;
    return n;
}

}  // namespace

// A pixel turns white when level / 4, cut to an integer, is above its threshold. As a block holds
// 0 to 63 once each, level 127 gives 31 whites, level 3 none and level 255 only 63.
TEST(OrderedDither, WhiteShareOfEveryBlockIsLevelDividedByFour) {
    for (int level : {0, 1, 3, 4, 5, 63, 64, 127, 128, 200, 251, 252, 255}) {
        const RunResult r = DitherInMemory(UniformGray8(static_cast<uint8_t>(level)));
        ASSERT_TRUE(r.status.ok()) << r.status.reason;
        const Bytes px = OutputPixels(r.output);
        for (int by = 0; by < 16; by += 8)
            for (int bx = 0; bx < 16; bx += 8) EXPECT_EQ(WhiteInBlock(px, 16, bx, by), level / 4) << level;
        // WhiteInBlock would count a stray gray as black, so the two output values are checked
        // apart.
        for (uint8_t v : px) ASSERT_TRUE(v == 0 || v == 255);
    }
}

// 255 / 4 is 63, which beats thresholds 0 to 62 but not 63, and 63 sits at m[7][0].
TEST(OrderedDither, Level255LeavesOneBlackPixelPerBlockAtColumn7Row0) {
    const Bytes px = OutputPixels(DitherInMemory(UniformGray8(255)).output);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(px[static_cast<size_t>(y * 16 + x)], (x % 8 == 7 && y % 8 == 0) ? 0 : 255) << x << "," << y;
}

// The threshold at (0, 0) is 0: level 3 gives 3 / 4 = 0, which does not beat it, and level 4 gives
// 1.
TEST(OrderedDither, PixelZeroZeroTurnsWhiteFromLevelFour) {
    for (int level = 0; level < 9; ++level) {
        const Bytes px = OutputPixels(DitherInMemory(UniformGray8(static_cast<uint8_t>(level), 1, 1)).output);
        EXPECT_EQ(px[0], level >= 4 ? 255 : 0) << level;
    }
}

TEST(OrderedDither, MatrixRowFollowsTheColumnAndMatrixColumnTheStoredRow) {
    // Level 4*t+4 is the lowest level that beats threshold t: along row 0 the whites follow
    // M[x][0] (the first column of M), down column 0 they follow M[0][y] (its first row).
    for (int t : {12, 32, 48}) {
        // For t = 12 the level is 52, and 52 / 4 = 13 beats thresholds up to 12. Row 0 is then
        // white at x = 0, 2, 4 and column 0 at y = 0, 2, 4, 6, so swapped axes would show.
        const Bytes px = OutputPixels(DitherInMemory(UniformGray8(static_cast<uint8_t>(4 * t + 4), 8, 8)).output);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(px[static_cast<size_t>(i)] == 255, RefMatrix(i, 0) <= t) << "x=" << i;
            EXPECT_EQ(px[static_cast<size_t>(i * 8)] == 255, RefMatrix(0, i) <= t) << "y=" << i;
        }
    }
}

TEST(ConvertToGray, ColourIsTheTruncatedMeanOfBlueGreenRed) {
    struct Case { uint8_t b, g, r, gray; };
    // The sum is divided once and cut, not rounded: 10 + 20 + 31 = 61 gives 20, and 255 + 255 +
    // 254 = 764 gives 254.
    const Case cases[] = {{10, 20, 31, 20}, {0, 0, 2, 0}, {255, 255, 255, 255}, {255, 255, 254, 254}, {1, 1, 0, 0}, {90, 0, 0, 30}};
    for (const Case& c : cases) {
        BmpParts p;
        // The zero byte fills the three colour bytes up to a four-byte row.
        p.pixelData = {c.b, c.g, c.r, 0};
        tbd::CBMPImage img;
        const Bytes in = BuildBmp(p);
        ASSERT_TRUE(img.LoadFromMemory(in.data(), in.size()));
        img.ConvertToGray();
        EXPECT_EQ(img.m_pGray[0], c.gray) << int(c.b) << " " << int(c.g) << " " << int(c.r);
    }
}

TEST(ConvertToGray, IndexIsTheGrayLevelWhateverThePaletteHolds) {
    BmpParts p;
    p.width = 4;
    p.bitCount = 8;
    // Averaging these colours would give other grays: entry 200 has the mean (255 + 0 + 200) / 3 =
    // 151, not 200. The reserved bytes differ from entry to entry, so a moved one is noticed.
    for (int k = 0; k < 256; ++k) p.palette.push_back({255, 0, static_cast<uint8_t>(k), static_cast<uint8_t>(k ^ 0x5A)});
    p.pixelData = {0, 3, 4, 200};
    tbd::CBMPImage img;
    const Bytes in = BuildBmp(p);
    ASSERT_TRUE(img.LoadFromMemory(in.data(), in.size()));
    img.ConvertToGray();
    EXPECT_EQ(Bytes(img.m_pGray.get(), img.m_pGray.get() + 4), (Bytes{0, 3, 4, 200}));
    // The palette is looked at only after both calls, so this test does not fix which of them
    // writes the ramp.
    ASSERT_TRUE(img.OrderedDither());
    for (int k = 0; k < 256; ++k) {  // the palette becomes the ramp, reserved bytes kept
        EXPECT_EQ(img.m_pPalette[k].rgbBlue, k);
        EXPECT_EQ(img.m_pPalette[k].rgbGreen, k);
        EXPECT_EQ(img.m_pPalette[k].rgbRed, k);
        EXPECT_EQ(img.m_pPalette[k].rgbReserved, k ^ 0x5A);
    }
}
