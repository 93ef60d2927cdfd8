// Gray levels and the full-range ordered rule, against the rule written out per pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "FullRangeOrdered.h"
#include "GrayLevels.h"
#include "GrayRules.h"
#include "MapRank.h"
#include "Methods.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each name must be known to FindMethod and belong to a method with a threshold map; the diffusion
// methods carry a matrix instead.
const char* const kOrderedMethods[] = {"bayer2", "bayer4", "bayer8", "bayer16", "cluster4",
                                       "cluster6", "cluster8", "bluenoise", "threshold"};

const tbd::SThresholdMap& MapOf(const char* method) {
    const int i = tbd::FindMethod(method);
    EXPECT_GE(i, 0) << method;
    return *tbd::MethodAt(static_cast<size_t>(i)).map;
}

// The rule as written: level q + 1 where q < L - 1 and r passes the cell, else q; at full
// strength r passes when 255 M + 127 < r T, at strength s when r > 127.5 + s ((255 M + 127) /
// T - 127.5), compared here in integers scaled by 2 T 65536.
int RefLevel(int gray, int64_t rank, int64_t cells, int levels, int64_t strength) {
    // q is the level at or below the gray and r the remainder in 255ths of a step. Gray 100 with 4
    // levels gives s = 300, q = 1, r = 45; in a map of 4 cells rank 0 passes (127 < 180) and rank
    // 1 does not (382), so they get levels 2 and 1.
    const int s = gray * (levels - 1), q = s / 255, r = s - 255 * q;
    bool passes;
    if (strength == 65536) {
        passes = 255 * rank + 127 < r * cells;
    } else {
        // At strength 0 the rank drops out and r must be 128 or more; at 65536 the 255 T terms
        // would cancel and leave the test above. The products need 64 bits: with 256 cells and r =
        // 255 the left side is about 8.6 billion.
        passes = 2 * cells * 65536 * r > 255 * cells * 65536 + strength * (2 * (255 * rank + 127) - 255 * cells);
    }
    // Gray 255 already has q = L - 1, and the bound keeps the result from passing the top level.
    return q < levels - 1 && passes ? q + 1 : q;
}

// The standard fixes the sequence of mt19937 for a seed, so taking the top byte directly gives the
// same plane with every library, which a distribution object would not promise.
Bytes RandomPlane(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(rng() >> 24);
    return b;
}

// Without a table (the nullptr) the output holds level numbers from 0 to levels - 1, not grays.
// The bands may add up to at most the picture's rows, because rows - y is unsigned.
Bytes Dither(const tbd::SThresholdMap& map, const Bytes& gray, size_t width, uint32_t levels, uint32_t strength,
          const std::vector<size_t>& bands = {}) {
    tbd::CFullRangeOrdered k;
    EXPECT_TRUE(k.Start(map, width, levels, strength, nullptr).ok());
    Bytes out(gray.size());
    const size_t rows = gray.size() / width;
    size_t y = 0;
    for (size_t b : bands) {
        k.Run(gray.data() + y * width, out.data() + y * width, b);
        y += b;
    }
    // The rows left after the bands go in one last call, or the whole picture when no bands are
    // given. The same object serves all calls, so it has to carry its row position from one to the
    // next.
    k.Run(gray.data() + y * width, out.data() + y * width, rows - y);
    return out;
}

}  // namespace

TEST(GrayLevels, LevelKIsRoundedAndRampsAreThePngDepths) {
    for (uint32_t levels = 2; levels <= 256; ++levels)
        for (uint32_t k = 0; k < levels; ++k) {
            // Adding 0.5 and cutting rounds halves up, which matters where 255 k / (L - 1) is not
            // whole.
            const double exact = 255.0 * k / (levels - 1);
            ASSERT_EQ(tbd::LevelGray(k, levels), static_cast<int>(exact + 0.5)) << k << "/" << levels;
        }
    EXPECT_EQ(tbd::LevelGray(1, 4), 85);
    EXPECT_EQ(tbd::LevelGray(1, 16), 17);
    EXPECT_EQ(tbd::LevelGray(1, 3), 128);  // 127.5 rounds up
    // Strength counts in steps of 1/65536, and values outside 0 to 1 are held to the nearer end.
    EXPECT_EQ(tbd::StrengthSteps(0.5), 32768u);
    EXPECT_EQ(tbd::StrengthSteps(-1), 0u);
    EXPECT_EQ(tbd::StrengthSteps(2), 65536u);
}

// The linear rule coded as sRGB: a gray is itself, and a colour the sRGB value whose light is
// nearest its luminance (within one step of 1/65535 of the sRGB curve worked out afresh); the
// 16-level halftone takes a flat gray's rows to where its light lies between two levels.
TEST(GrayLevels, LinearCodedIsTheLuminanceNearestInLight) {
    auto decoded = [](double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
    for (int v = 0; v < 256; ++v) {
        const uint8_t g = static_cast<uint8_t>(v);
        ASSERT_EQ(tbd::GrayOfColour(tbd::EGrayRule::LinearCoded, g, g, g), v);
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        const uint8_t r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
        const double y = 0.2126 * decoded(r / 255.0) + 0.7152 * decoded(g / 255.0) + 0.0722 * decoded(b / 255.0);
        const int c = tbd::GrayOfColour(tbd::EGrayRule::LinearCoded, r, g, b);
        const uint8_t px[3] = {b, g, r};
        uint8_t row = 0;
        tbd::GrayFromColour(tbd::EGrayRule::LinearCoded, tbd::EChannelOrder::Bgr, px, &row, 1);
        ASSERT_EQ(row, c);
        for (int other : {c - 1, c + 1})
            if (other >= 0 && other <= 255)
                ASSERT_LE(std::fabs(decoded(c / 255.0) - y), std::fabs(decoded(other / 255.0) - y) + 2.0 / 65535)
                    << int(r) << " " << int(g) << " " << int(b);
    }
    // gray 3 of 16 levels: the first level is sRGB 17, so its light lies 0.162 of the way there,
    // which rows of 17 steps between the two levels hold as 3 / 17
    tbd::SHalftone how;
    how.levels = 16;
    how.rule = tbd::EGrayRule::LinearCoded;
    how.method = &tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg")));
    const Bytes flat(64 * 64, 3);
    Bytes out(flat.size());
    ASSERT_TRUE(tbd::Halftone(how, flat.data(), out.data(), 64, 64).ok());
    size_t ones = 0;
    for (uint8_t o : out) ones += o == 17;
    EXPECT_NEAR(static_cast<double>(ones) / out.size(), 3.0 / 17, 0.005);
    EXPECT_NEAR(3.0 / 17, decoded(3 / 255.0) / decoded(17 / 255.0), 0.5 / 17);
}

TEST(FullRangeOrdered, EveryMapLevelsAndStrengthFollowTheRule) {
    const size_t w = 77, h = 70;  // not multiples of the tiles
    const Bytes gray = RandomPlane(w * h, 7);
    for (const char* method : kOrderedMethods) {
        const tbd::SThresholdMap& map = MapOf(method);
        const int64_t cells = int64_t{map.width} * map.height;
        for (uint32_t levels : {2u, 3u, 4u, 7u, 16u, 256u})
            for (uint32_t strength : {65536u, 0u, 40000u}) {
                const Bytes out = Dither(map, gray, w, levels, strength);
                for (size_t y = 0; y < h; ++y)
                    for (size_t x = 0; x < w; ++x) {
                        // x and y are picture coordinates, so MapRank has to wrap them wherever
                        // the tile is smaller than the picture.
                        const int64_t rank = tbd::MapRank(map, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                        ASSERT_EQ(out[y * w + x], RefLevel(gray[y * w + x], rank, cells, static_cast<int>(levels), strength))
                            << method << " levels " << levels << " strength " << strength << " at " << x << "," << y;
                    }
            }
    }
}

// With two levels a gray below 255 has q = 0 and r = g, so the whites are the ranks M with 255 M +
// 127 < g T. For g = 100 and T = 64 those are ranks 0 to 24, 25 cells, and (12800 + 255) / 510 is
// 25 too.
TEST(FullRangeOrdered, TwoLevelsWhitenRoundGTOver255CellsOfEveryTile) {
    for (const char* method : kOrderedMethods) {
        const tbd::SThresholdMap& map = MapOf(method);
        const size_t cells = size_t{map.width} * map.height;
        for (int g = 0; g < 256; ++g) {
            const Bytes gray(cells, static_cast<uint8_t>(g));
            // one tile laid out as a picture of map.width columns and map.height rows
            const Bytes out = Dither(map, gray, map.width, 2, 65536);
            size_t white = 0;
            // The levels are 0 and 1 here, so their sum is the number of white cells.
            for (uint8_t v : out) white += v;
            ASSERT_EQ(white, (static_cast<size_t>(g) * cells * 2 + 255) / 510) << method << " gray " << g;
        }
    }
}

// The rule spaces the levels at exactly 255 k / (L - 1); where L - 1 divides 255 (2, 4, 16 and
// 256 levels among others) those are the written grays, and a gray that is a level stays it.
TEST(FullRangeOrdered, AGrayThatIsALevelStaysThatLevel) {
    const tbd::SThresholdMap& map = MapOf("bayer8");
    // In each of these counts L - 1 divides 255, so a level's gray leaves r = 0 and no cell
    // passes. With 6 levels, level 2 is gray 102: s = 510, q = 2, r = 0.
    for (uint32_t levels : {2u, 4u, 6u, 16u, 18u, 52u, 86u, 256u})
        for (uint32_t k = 0; k < levels; ++k) {
            const Bytes gray(16 * 16, tbd::LevelGray(k, levels));
            for (uint8_t v : Dither(map, gray, 16, levels, 65536)) ASSERT_EQ(v, k) << k << "/" << levels;
        }
}

// Levels placed where rows of linear light hold sRGB's levels: the rule between the two
// around the gray, its fraction of the way from one to the other in 255ths.
TEST(FullRangeOrdered, PlacedLevelsTakeTheRuleBetweenTheTwoAroundTheGray) {
    const size_t w = 53, h = 41;
    const Bytes gray = RandomPlane(w * h, 5);
    for (uint32_t levels : {2u, 4u, 5u, 16u}) {
        uint8_t values[256];
        tbd::LevelValueTable(tbd::EGrayRule::Linear, levels, values);
        for (const char* method : {"bayer8", "cluster6", "bluenoise"}) {
            const tbd::SThresholdMap& map = MapOf(method);
            const int64_t cells = int64_t{map.width} * map.height;
            tbd::CFullRangeOrdered k;
            ASSERT_TRUE(k.Start(map, w, levels, 65536, nullptr, values).ok());
            Bytes out(gray.size());
            k.Run(gray.data(), out.data(), h);
            for (size_t y = 0; y < h; ++y)
                for (size_t x = 0; x < w; ++x) {
                    const int g = gray[y * w + x];
                    int q = 0;
                    while (q + 1 < static_cast<int>(levels) && values[q + 1] <= g) ++q;
                    int want = q;
                    if (q + 1 < static_cast<int>(levels)) {
                        const int r = 255 * (g - values[q]) / (values[q + 1] - values[q]);
                        const int64_t rank = map.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                        if (255 * rank + 127 < r * cells) ++want;
                    }
                    ASSERT_EQ(out[y * w + x], want) << method << " " << levels << " levels, gray " << g;
                }
            // a gray at a level's value is that level alone
            for (uint32_t level = 0; level < levels; ++level) {
                tbd::CFullRangeOrdered flat;
                ASSERT_TRUE(flat.Start(map, 16, levels, 65536, nullptr, values).ok());
                Bytes plane(16 * 16, values[level]);
                flat.Run(plane.data(), plane.data(), 16);
                for (uint8_t v : plane) ASSERT_EQ(v, level) << method << " " << levels << " levels";
            }
        }
    }
    EXPECT_EQ(tbd::LevelGray(1, 4), 85);
    uint8_t four[256];
    tbd::LevelValueTable(tbd::EGrayRule::Linear, 4, four);
    EXPECT_EQ(four[1], 23);  // sRGB 85 is 9.1 % of white's light
    EXPECT_EQ(four[2], 103);
}

TEST(FullRangeOrdered, OutputDoesNotDependOnTheBands) {
    const size_t w = 131, h = 97;
    const Bytes gray = RandomPlane(w * h, 11);
    for (const char* method : {"bayer4", "cluster6", "bluenoise"}) {
        const Bytes whole = Dither(MapOf(method), gray, w, 4, 65536);
        // These bands start at rows 0, 1, 2, 7 and 20 and leave 13 rows for the last call;
        // restarting the map at each band would change the output.
        EXPECT_EQ(Dither(MapOf(method), gray, w, 4, 65536, {1, 1, 5, 13, 64}), whole) << method;
        // An empty band must not move the row position, and the last call gets a single row.
        EXPECT_EQ(Dither(MapOf(method), gray, w, 4, 65536, {0, 96}), whole) << method;
    }
}

TEST(FullRangeOrdered, LevelBytesSayWhatEachLevelIsWrittenAs) {
    const size_t w = 40, h = 9;
    const Bytes gray = RandomPlane(w * h, 3);
    uint8_t grays[256];
    tbd::LevelGrayTable(4, grays);
    tbd::CFullRangeOrdered k;
    ASSERT_TRUE(k.Start(MapOf("bayer4"), w, 4, 65536, grays).ok());
    // Each gray has to be read before its byte is overwritten; the untouched plane stays in gray
    // for the second run below.
    Bytes out = gray;  // in place
    k.Run(out.data(), out.data(), h);
    const Bytes levels = Dither(MapOf("bayer4"), gray, w, 4, 65536);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], grays[levels[i]]);
}

// One level would make L - 1 zero, and level 256 of 257 would not fit in a byte. The third case
// has a valid level count but a strength one step above full.
TEST(FullRangeOrdered, RefusesLevelsOutsideTwoTo256) {
    tbd::CFullRangeOrdered k;
    EXPECT_FALSE(k.Start(MapOf("bayer8"), 8, 1, 65536, nullptr).ok());
    EXPECT_FALSE(k.Start(MapOf("bayer8"), 8, 257, 65536, nullptr).ok());
    EXPECT_FALSE(k.Start(MapOf("bayer8"), 8, 4, 65537, nullptr).ok());
}
