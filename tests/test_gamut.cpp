// The gamut map into the inks' hull, checked against a distance to the hull worked out the
// test's own way (pairwise steps on the inks' weights).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "ColourSpaces.h"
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

// The table's answer is the trilinear mix of its corners, each the hull's move of the node's
// colour in sRGB sixteenths, worked out here corner by corner the plain way; and it is the same
// whichever colours are asked first and by how many threads at once (the table moves its nodes
// as colours near them are asked for).
TEST(GamutMap, TheTableIsTheMixOfItsCornersInAnyOrderOfAsking) {
    const std::vector<SColour> six = Hulls().back().colours;
    tbd::CInkHull hull;
    hull.Build(six.data(), 6);
    const double* linear = tbd::LinearOfSrgb();
    const uint16_t* light = tbd::Linear16OfSrgb();
    std::vector<int32_t> node(33 * 33 * 33 * 3);
    for (int i = 0; i < 33 * 33 * 33; ++i) {
        const int at[3] = {i / 1089, i / 33 % 33, i % 33};
        SLinearColour p;
        for (int c = 0; c < 3; ++c) p.c[c] = linear[at[c] * 8 > 255 ? 255 : at[c] * 8];
        const bool inside = hull.Inside(p);
        const SLinearColour q = inside ? p : hull.Map(p);
        for (int c = 0; c < 3; ++c) {
            const double place = at[c] * 8, colour = place > 255 ? 255 : place;
            const double moved = inside ? 0 : tbd::EncodedOfLinear(q.c[c]) * 255 - colour;
            node[size_t(i) * 3 + c] = static_cast<int32_t>(std::floor((place + moved) * 16 + 0.5));
        }
    }
    auto reference = [&](int r, int g, int b, int c) {
        int64_t sum = 0;
        for (int corner = 0; corner < 8; ++corner) {
            const int di = corner >> 2, dj = corner >> 1 & 1, dk = corner & 1;
            const int64_t w = (di ? r % 8 : 8 - r % 8) * (dj ? g % 8 : 8 - g % 8) * (dk ? b % 8 : 8 - b % 8);
            sum += w * node[size_t(((r / 8 + di) * 33 + g / 8 + dj) * 33 + b / 8 + dk) * 3 + size_t(c)];
        }
        const int64_t e = (sum + 256) >> 9, whole = e >> 4, part = e & 15;
        const int64_t a = light[whole > 255 ? 255 : whole], z = light[whole >= 255 ? 255 : whole + 1];
        return static_cast<int32_t>(a + (((z - a) * part + 8) >> 4));
    };
    // a lattice through every cell, its corners and its last values (248 to 255) included
    std::vector<int> values;
    for (int v = 0; v < 256; v += 5) values.push_back(v);
    for (int v = 248; v < 256; ++v) values.push_back(v);
    std::vector<uint32_t> colours;
    for (int r : values)
        for (int g : values)
            for (int b : values) colours.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    tbd::CGamutTable inOrder, shuffled;
    inOrder.Build(six.data(), 6);
    shuffled.Build(six.data(), 6);
    std::vector<int32_t> first(colours.size() * 3), second(colours.size() * 3);
    for (size_t i = 0; i < colours.size(); ++i)
        inOrder.Linear16(uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i]), &first[i * 3]);
    std::vector<size_t> order(colours.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // each thread asks for all of them, from its own start: several ask for a node at once
            for (size_t n = 0; n < order.size(); ++n) {
                const size_t i = order[(n + t * order.size() / 4) % order.size()];
                int32_t out[3];
                shuffled.Linear16(uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i]), out);
                if (t == 0)
                    for (int c = 0; c < 3; ++c) second[i * 3 + size_t(c)] = out[c];
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(first, second);
    size_t wrong = 0;
    for (size_t i = 0; i < colours.size(); ++i)
        for (int c = 0; c < 3; ++c)
            wrong += first[i * 3 + size_t(c)] != reference(int(colours[i] >> 16), int(colours[i] >> 8 & 255), int(colours[i] & 255), c);
    EXPECT_EQ(wrong, 0u);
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
