// The gamut map into the inks' hull, checked against a distance to the hull worked out the
// test's own way (pairwise steps on the inks' weights).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "GamutMap.h"
#include "support/ColourReference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tbd::SColour;
using tbd::SLinearColour;

struct SInks {
    const char* name;
    std::vector<SColour> colours;
};

std::vector<SLinearColour> LinearInks(const std::vector<SColour>& inks) {
    std::vector<SLinearColour> out;
    for (const SColour& c : inks)
        out.push_back({{testsupport::Decoded(c.r / 255.0), testsupport::Decoded(c.g / 255.0), testsupport::Decoded(c.b / 255.0)}});
    return out;
}

// The distance from p to the inks' hull by pairwise Frank-Wolfe steps on the inks' weights (a
// method apart from the engine's faces): weight moves from the active ink the error favours
// least to the one it favours most, which converges geometrically on a polytope.
double DistanceToHull(const SLinearColour& p, const std::vector<SLinearColour>& inks) {
    std::vector<double> w(inks.size(), 0);
    w[0] = 1;
    double q[3] = {inks[0].c[0], inks[0].c[1], inks[0].c[2]};
    for (int i = 0; i < 5000; ++i) {
        double g[3];
        for (int c = 0; c < 3; ++c) g[c] = q[c] - p.c[c];
        size_t to = 0, from = 0;
        double low = 1e300, high = -1e300;
        for (size_t k = 0; k < inks.size(); ++k) {
            const double d = g[0] * inks[k].c[0] + g[1] * inks[k].c[1] + g[2] * inks[k].c[2];
            if (d < low) low = d, to = k;
            if (w[k] > 0 && d > high) high = d, from = k;
        }
        double d[3], dd = 0, gd = 0;
        for (int c = 0; c < 3; ++c) {
            d[c] = inks[to].c[c] - inks[from].c[c];
            dd += d[c] * d[c];
            gd += g[c] * d[c];
        }
        if (dd < 1e-30 || gd >= 0) break;
        const double step = -gd / dd > w[from] ? w[from] : -gd / dd;
        w[from] -= step;
        w[to] += step;
        for (int c = 0; c < 3; ++c) q[c] += step * d[c];
    }
    return std::sqrt((q[0] - p.c[0]) * (q[0] - p.c[0]) + (q[1] - p.c[1]) * (q[1] - p.c[1]) + (q[2] - p.c[2]) * (q[2] - p.c[2]));
}

const std::vector<SInks>& Hulls() {
    static const std::vector<SInks> hulls = {
        {"a point (two equal inks)", {{90, 40, 200}, {90, 40, 200}}},
        {"two inks", {{0, 0, 0}, {255, 255, 255}}},
        {"all grays", {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}},
        {"a colour segment", {{200, 30, 10}, {20, 60, 240}}},
        {"flat: black, white, red", {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}}},
        {"duplicates", {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 0, 0}, {255, 0, 0}, {0, 0, 255}}},
        {"measured six inks",
         {{0x21, 0x21, 0x22}, {0xb9, 0xb1, 0xb1}, {0xc8, 0xaf, 0x4b}, {0x61, 0x0e, 0x0e}, {0x41, 0x52, 0xa0}, {0x19, 0x3d, 0x1e}}},
    };
    return hulls;
}

// Every colour moved lands in the hull, a mix of inks stays as it is, and nothing is NaN.
TEST(GamutMap, EveryColourLandsInTheHullAndMixesStayPut) {
    std::mt19937 rng(5);
    for (const SInks& h : Hulls()) {
        SCOPED_TRACE(h.name);
        tbd::CInkHull hull;
        hull.Build(h.colours.data(), static_cast<uint32_t>(h.colours.size()));
        const std::vector<SLinearColour> inks = LinearInks(h.colours);
        for (int r = 0; r <= 255; r += 51)
            for (int g = 0; g <= 255; g += 51)
                for (int b = 0; b <= 255; b += 51) {
                    const SLinearColour in{{testsupport::Decoded(r / 255.0), testsupport::Decoded(g / 255.0),
                                            testsupport::Decoded(b / 255.0)}};
                    const SLinearColour out = hull.Map(in);
                    for (double v : out.c) ASSERT_TRUE(v >= 0 && v <= 1) << r << " " << g << " " << b;
                    EXPECT_LT(DistanceToHull(out, inks), 1e-5) << r << " " << g << " " << b;
                }
        for (int i = 0; i < 50; ++i) {
            double w[256], sum = 0;
            for (size_t k = 0; k < inks.size(); ++k) sum += w[k] = std::uniform_real_distribution<double>(0, 1)(rng);
            SLinearColour mix{{0, 0, 0}};
            for (size_t k = 0; k < inks.size(); ++k)
                for (int c = 0; c < 3; ++c) mix.c[c] += inks[k].c[c] * w[k] / sum;
            const SLinearColour out = hull.Map(mix);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.c[c], mix.c[c], 1e-6);
        }
    }
}

// The table the halftoning reads: inks spanning the cube move nothing; inside a narrow hull a
// colour whose whole cell is inside comes back as it is, and the clamp is the inks' range.
TEST(GamutMap, TheTableGivesColoursInsideBackExactly) {
    const std::vector<SColour> cube = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    tbd::CGamutTable whole;
    whole.Build(cube.data(), 8);
    EXPECT_TRUE(whole.whole);
    const std::vector<SColour> grays = {{40, 40, 40}, {200, 200, 200}, {120, 120, 120}};
    tbd::CGamutTable table;
    table.Build(grays.data(), 3);
    EXPECT_FALSE(table.whole);
    const int32_t lo = static_cast<int32_t>(std::lround(65535 * testsupport::Decoded(40 / 255.0)));
    const int32_t hi = static_cast<int32_t>(std::lround(65535 * testsupport::Decoded(200 / 255.0)));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(table.low[c], lo);
        EXPECT_EQ(table.high[c], hi);
    }
    // outside: a colour goes to a gray of the inks' range (within the last cell's step)
    int32_t out[3];
    table.Linear16(250, 10, 10, out);
    EXPECT_NEAR(out[0], out[1], 330);
    EXPECT_NEAR(out[1], out[2], 330);
    EXPECT_GE(out[0], lo - 64);
    EXPECT_LE(out[0], hi + 64);
    const std::vector<SColour> six = Hulls().back().colours;
    tbd::CGamutTable inks;
    inks.Build(six.data(), 6);
    int exact = 0;
    for (int v = 0; v < 256; ++v) {
        const uint8_t gray = static_cast<uint8_t>(v);
        inks.Linear16(gray, gray, gray, out);
        const int32_t want = static_cast<int32_t>(std::lround(65535 * testsupport::Decoded(v / 255.0)));
        exact += out[0] == want && out[1] == want && out[2] == want;
    }
    EXPECT_GT(exact, 0);      // the inks' middle grays are inside
    EXPECT_LT(exact, 256);    // and the lightest are not
}

// The palette's darkest and lightest entries by measured light, the first of equals.
TEST(GamutMap, DarkestAndLightestEntries) {
    tbd::SDevicePalette p;
    p.count = 4;
    const SColour measured[4] = {{200, 200, 200}, {30, 30, 30}, {30, 30, 30}, {220, 180, 180}};
    for (uint32_t k = 0; k < 4; ++k) p.native[k] = p.measured[k] = measured[k];
    EXPECT_EQ(tbd::DarkestEntry(p), 1);
    EXPECT_EQ(tbd::LightestEntry(p), 0);
}

}  // namespace
