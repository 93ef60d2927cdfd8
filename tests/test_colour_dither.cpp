// Colour error diffusion and the palette's ordered dither, against their rules written out
// plainly: a whole-picture error plane, every colour tried for the nearest, and plans made
// for each pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "ColourDiffusion.h"
#include "MapRank.h"
#include "Methods.h"
#include "PaletteOrdered.h"
#include "PalettePresets.h"
#include "support/ColourReference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tbd::EMatchSpace;
using tbd::SDevicePalette;
using tbd::SColour;
using testsupport::Decoded;
using testsupport::Distance;
using testsupport::PointOf;
using testsupport::SPoint;

// An 8-bit sRGB value as linear light in 0..65535, rounded to nearest. Errors are added up on this
// scale, while colours are matched as 8-bit codes.
int64_t Linear16(int c) { return static_cast<int64_t>(std::floor(65535.0 * Decoded(c / 255.0) + 0.5)); }

// The 8-bit sRGB value of a linear level: how many midpoints between codes lie at or below it.
int CodeOf(int64_t v) {
    static const std::vector<double> midpoints = [] {
        std::vector<double> m;
        for (int c = 0; c < 255; ++c) m.push_back(65535.0 * Decoded((c + 0.5) / 255.0));
        return m;
    }();
    // the midpoints rise: the count of those at or below v
    return static_cast<int>(std::upper_bound(midpoints.begin(), midpoints.end(), static_cast<double>(v)) - midpoints.begin());
}

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero: -1
// over 16 gives -1, not 0. Callers add half the divisor first, which makes it round to nearest
// with halves going up.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The palette's nearest measured colour, every colour tried, the lowest index among equals;
// remembered per 8-bit colour, as the rule depends on nothing else.
class CRefNearest {
public:
    CRefNearest(const SDevicePalette& p, EMatchSpace space) : m_space(space) {
        for (uint32_t k = 0; k < p.count; ++k) m_points.push_back(PointOf(space, p.measured[k].r, p.measured[k].g, p.measured[k].b));
    }
    int operator()(int r, int g, int b) {
        // emplace inserts only when the colour is new. If it was there already, second is false
        // and the remembered index is returned; otherwise the -1 is overwritten by the search
        // below.
        const auto seen = m_known.emplace(r << 16 | g << 8 | b, -1);
        int& known = seen.first->second;
        if (!seen.second) return known;
        const SPoint p = PointOf(m_space, r, g, b);
        // Larger than any distance that can occur: linear points reach 2^30 in each component, so
        // three squares sum to at most 3 x 2^60, which still fits in 64 bits.
        int64_t least = INT64_MAX;
        for (size_t k = 0; k < m_points.size(); ++k) {
            const int64_t d = Distance(p, m_points[k]);
            // The strict comparison keeps the earlier entry on a tie, which is what makes the
            // lowest index win.
            if (d < least) {
                least = d;
                known = static_cast<int>(k);
            }
        }
        return known;
    }

private:
    EMatchSpace m_space;
    std::vector<SPoint> m_points;
    std::unordered_map<int, int> m_known;
};

// The entry of least (or most) measured luminance, the first of equals.
int Extreme(const SDevicePalette& p, bool lightest) {
    int best = 0;
    double bestY = lightest ? -1 : 2;
    for (uint32_t k = 0; k < p.count; ++k) {
        const SColour c = p.measured[k];
        const double y = 0.2126 * Decoded(c.r / 255.0) + 0.7152 * Decoded(c.g / 255.0) + 0.0722 * Decoded(c.b / 255.0);
        if (lightest ? y > bestY : y < bestY) bestY = y, best = static_cast<int>(k);
    }
    return best;
}

Bytes RefDiffuse(const SDevicePalette& p, EMatchSpace space, const tbd::SDiffusionMatrix& m, bool serpentine, int64_t strength,
                 const Bytes& rgb, int w, int h) {
    CRefNearest nearest(p, space), inLight(p, EMatchSpace::Linear);
    std::vector<int64_t> error(static_cast<size_t>(w * h * 3), 0);
    Bytes out(static_cast<size_t>(w * h));
    const int64_t d = m.divisor;
    for (int y = 0; y < h; ++y) {
        const bool backwards = serpentine && y % 2 == 1;
        for (int i = 0; i < w; ++i) {
            const int x = backwards ? w - 1 - i : i;
            const size_t at = static_cast<size_t>(y * w + x);
            int64_t v[3], chosen[3];
            for (int c = 0; c < 3; ++c) {
                const int64_t base = Linear16(rgb[3 * at + static_cast<size_t>(c)]);
                const int64_t q = FloorDiv(error[3 * at + static_cast<size_t>(c)] + d / 2, d);
                // below full strength the value runs up to 65535 / strength past 0..65535 (at
                // most 16 x 65535), so that the share reaches either end
                const int64_t past = strength >= 65536 ? 0 : std::min<int64_t>(16 * 65535, strength == 0 ? 16 * 65535 : (int64_t{65535} * 65536 + strength - 1) / strength);
                v[c] = std::min(std::max(base + q, -past), 65535 + past);
                // the colour is chosen from the strength's share of the error
                const int64_t share = base + FloorDiv(q * strength + 32768, 65536);
                chosen[c] = share < 0 ? 0 : (share > 65535 ? 65535 : share);
            }
            // pure black and white: the darkest and lightest entry, no error in or out
            const int sum = rgb[3 * at] + rgb[3 * at + 1] + rgb[3 * at + 2];
            const bool pure = sum == 0 || sum == 765;
            int k = pure ? Extreme(p, sum == 765) : nearest(CodeOf(chosen[0]), CodeOf(chosen[1]), CodeOf(chosen[2]));
            // another space's choice gives way to the nearest in light where it is more than
            // 1.1 times as far in light
            if (!pure && space != EMatchSpace::Linear) {
                const int n = inLight(CodeOf(chosen[0]), CodeOf(chosen[1]), CodeOf(chosen[2]));
                int64_t mine = 0, best = 0;
                for (int c = 0; c < 3; ++c) {
                    const SColour a = p.measured[k], b = p.measured[n];
                    const int64_t da = chosen[c] - Linear16(c == 0 ? a.r : c == 1 ? a.g : a.b);
                    const int64_t db = chosen[c] - Linear16(c == 0 ? b.r : c == 1 ? b.g : b.b);
                    mine += da * da;
                    best += db * db;
                }
                if (mine * 100 > best * 121) k = n;
            }
            out[at] = static_cast<uint8_t>(k);
            const SColour mk = p.measured[k];
            const int64_t mine[3] = {Linear16(mk.r), Linear16(mk.g), Linear16(mk.b)};
            if (pure)
                for (int c = 0; c < 3; ++c) v[c] = mine[c];
            for (uint32_t t = 0; t < m.tapCount; ++t) {
                const int nx = x + (backwards ? -m.taps[t].dx : m.taps[t].dx), ny = y + m.taps[t].dy;
                if (nx < 0 || nx >= w || ny >= h) continue;
                for (int c = 0; c < 3; ++c) {
                    const int64_t e = v[c] - mine[c];
                    error[3 * static_cast<size_t>(ny * w + nx) + static_cast<size_t>(c)] += e * m.taps[t].weight;
                }
            }
        }
    }
    return out;
}

Bytes RefOrdered(const SDevicePalette& p, EMatchSpace space, const tbd::SThresholdMap& map, int64_t strength, const Bytes& rgb,
                 int w, int h) {
    CRefNearest nearest(p, space);
    const int64_t cells = int64_t{map.width} * map.height, n = cells < 64 ? cells : 64;
    // lightest first, by the luminance of measured linear light; equal ones by index
    std::vector<int> order;
    for (uint32_t k = 0; k < p.count; ++k) order.push_back(static_cast<int>(k));
    auto luminance = [&](int k) {
        return 13933 * Linear16(p.measured[k].r) + 46871 * Linear16(p.measured[k].g) + 4732 * Linear16(p.measured[k].b);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return luminance(a) > luminance(b); });
    Bytes out(static_cast<size_t>(w * h));
    std::unordered_map<int, std::vector<int>> plans;  // by grid point: a plan depends on nothing else
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>(y * w + x);
            int64_t goal[3], error[3] = {0, 0, 0};
            int point = 0;
            for (int c = 0; c < 3; ++c) {
                const int step = (rgb[3 * at + static_cast<size_t>(c)] + 2) / 4;
                goal[c] = Linear16(step * 4 > 255 ? 255 : step * 4);
                point = point * 65 + step;
            }
            std::vector<int>& plan = plans[point];
            const int64_t rank = tbd::MapRank(map, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            const int64_t j = n * (65536 * cells + strength * (2 * rank + 1 - cells)) / (2 * cells * 65536);
            if (!plan.empty()) {
                out[at] = static_cast<uint8_t>(plan[static_cast<size_t>(j < n ? j : n - 1)]);
                continue;
            }
            std::vector<int> times(p.count, 0);
            for (int64_t i = 0; i < n; ++i) {
                int a[3];
                for (int c = 0; c < 3; ++c) {
                    const int64_t v = goal[c] + error[c];
                    a[c] = CodeOf(v < 0 ? 0 : (v > 65535 ? 65535 : v));
                }
                const int k = nearest(a[0], a[1], a[2]);
                ++times[static_cast<size_t>(k)];
                const int64_t mine[3] = {Linear16(p.measured[k].r), Linear16(p.measured[k].g), Linear16(p.measured[k].b)};
                for (int c = 0; c < 3; ++c) error[c] += goal[c] - mine[c];
            }
            for (int k : order) plan.insert(plan.end(), static_cast<size_t>(times[static_cast<size_t>(k)]), k);
            out[at] = static_cast<uint8_t>(plan[static_cast<size_t>(j < n ? j : n - 1)]);
        }
    return out;
}

// Photo-like: smooth colour gradients with grain.
Bytes Picture(int w, int h, uint32_t seed) {
    // The standard fixes the output of mt19937, and the plain remainder avoids library-defined
    // distributions, so a seed gives the same picture everywhere.
    std::mt19937 rng(seed);
    Bytes b(static_cast<size_t>(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Red grows along x, green along y and blue along the diagonal, each with grain
                // from -20 to 20.
                const int v = (c == 0 ? x * 255 / w : c == 1 ? y * 255 / h : (x + y) * 255 / (w + h)) + static_cast<int>(rng() % 41) - 20;
                b[static_cast<size_t>((y * w + x) * 3 + c)] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    return b;
}

SDevicePalette Preset(const char* name) {
    SDevicePalette p;
    tbd::PaletteOfPreset(*tbd::FindPalettePreset(name), p);
    return p;
}

const tbd::SMethod& Method(const char* name) { return tbd::MethodAt(static_cast<size_t>(tbd::FindMethod(name))); }

// A kernel run over the picture in the bands given, then the rest.
template <class Kernel, class How>
Bytes InBands(const How& how, const Bytes& rgb, int w, int h, const std::vector<size_t>& bands) {
    Kernel k;
    // Start is called once and the bands follow in order on the same kernel, so whatever must pass
    // from one band to the next has to live in the kernel.
    EXPECT_TRUE(k.Start(how, static_cast<size_t>(w)).ok());
    Bytes out(static_cast<size_t>(w * h));
    std::vector<size_t> all = bands;
    size_t y = 0;
    for (size_t b : bands) y += b;
    // The bands may not add up to more than h, or this unsigned difference would wrap. With no
    // bands given, the whole picture is one run.
    all.push_back(static_cast<size_t>(h) - y);
    y = 0;
    for (size_t b : all) {
        EXPECT_TRUE(k.Run(rgb.data() + y * 3 * static_cast<size_t>(w), out.data() + y * static_cast<size_t>(w), b).ok());
        y += b;
    }
    return out;
}

Bytes Diffuse(const tbd::SColourDiffusion& how, const Bytes& rgb, int w, int h, const std::vector<size_t>& bands = {}) {
    return InBands<tbd::CColourDiffusion>(how, rgb, w, h, bands);
}

Bytes Ordered(const tbd::SPaletteOrdered& how, const Bytes& rgb, int w, int h, const std::vector<size_t>& bands = {}) {
    return InBands<tbd::CPaletteOrdered>(how, rgb, w, h, bands);
}

Bytes Bgr(Bytes rgb) {
    for (size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

// Expects planes of equal size. A count keeps a failure message short, where comparing the vectors
// would print their contents.
size_t Differences(const Bytes& a, const Bytes& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

TEST(ColourDiffusion, EveryMatrixSerpentineSpaceAndStrengthFollowTheRule) {
    const int w = 45, h = 31;
    Bytes rgb = Picture(w, h, 1);
    // a run of pure black and one of pure white among the colours
    for (size_t i = 300; i < 330; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = i < 315 ? 0 : 255;
    const SDevicePalette acep7 = Preset("acep7"), bwr = Preset("bwr");
    struct SCase {
        const char* method;
        const SDevicePalette* palette;
        EMatchSpace space;
        uint32_t strength;
        bool serpentine;
    };
    std::vector<SCase> cases;
    for (const char* m : {"floyd-steinberg", "atkinson", "jarvis", "stucki", "burkes", "sierra3", "sierra2", "sierra-lite"})
        for (bool serpentine : {false, true}) cases.push_back({m, &acep7, EMatchSpace::Oklab, 65536, serpentine});
    for (EMatchSpace space : {EMatchSpace::Linear, EMatchSpace::Srgb}) cases.push_back({"floyd-steinberg", &acep7, space, 65536, false});
    for (uint32_t strength : {0u, 1u, 32768u, 52429u}) cases.push_back({"floyd-steinberg", &acep7, EMatchSpace::Oklab, strength, true});
    cases.push_back({"jarvis", &bwr, EMatchSpace::Oklab, 65536, false});
    for (const SCase& c : cases) {
        tbd::SColourDiffusion how;
        how.matrix = Method(c.method).matrix;
        how.palette = c.palette;
        how.space = c.space;
        how.strength = c.strength;
        how.serpentine = c.serpentine;
        const Bytes want = RefDiffuse(*c.palette, c.space, *how.matrix, c.serpentine, c.strength, rgb, w, h);
        EXPECT_EQ(Differences(Diffuse(how, rgb, w, h), want), 0u)
            << c.method << " space " << int(c.space) << " strength " << c.strength << " serpentine " << c.serpentine;
        how.order = tbd::EChannelOrder::Bgr;
        EXPECT_EQ(Differences(Diffuse(how, Bgr(rgb), w, h), want), 0u) << c.method << " from BGR";
    }
}

TEST(ColourDiffusion, OutputDoesNotDependOnTheBandsOrThreads) {
    const int w = 300, h = 40;  // rows long enough for the threads to overlap
    const Bytes rgb = Picture(w, h, 2);
    const SDevicePalette p = Preset("spectra6");
    for (bool serpentine : {false, true}) {
        tbd::SColourDiffusion how;
        how.matrix = Method("stucki").matrix;  // three rows deep
        how.palette = &p;
        how.serpentine = serpentine;
        const Bytes whole = Diffuse(how, rgb, w, h);
        // Bands of one row are shorter than the matrix is deep, so error has to survive several
        // runs before it is used up.
        EXPECT_EQ(Diffuse(how, rgb, w, h, {1, 1, 1, 2, 3, 5, 8}), whole);
        // An empty band must leave the kernel's state as it was, and the last row then runs alone.
        EXPECT_EQ(Diffuse(how, rgb, w, h, {0, 39}), whole);
        // threads take turns at the rows of a band (serpentine runs on one)
        for (unsigned threads : {2u, 3u, 8u}) {
            how.threads = threads;
            EXPECT_EQ(Diffuse(how, rgb, w, h, {5, 16, 1}), whole) << threads << " threads";
            EXPECT_EQ(Diffuse(how, rgb, w, h), whole) << threads << " threads";
        }
        how.threads = 1;
    }
}

TEST(ColourDiffusion, MeasuredColoursChooseAndTheNativeIndexComesOut) {
    // A picture of an ink as the panel shows it is that ink throughout, with no error left.
    SDevicePalette p = Preset("acep7");
    for (uint32_t k = 0; k < p.count; ++k) {
        const Bytes rgb = [&] {
            Bytes b;
            for (int i = 0; i < 20 * 10; ++i) b.insert(b.end(), {p.measured[k].r, p.measured[k].g, p.measured[k].b});
            return b;
        }();
        tbd::SColourDiffusion how;
        how.matrix = Method("floyd-steinberg").matrix;
        how.palette = &p;
        // The index expected is the entry's own place in the palette, which the lowest-index rule
        // gives as long as no earlier entry has the same measured colour.
        for (uint8_t v : Diffuse(how, rgb, 20, 10)) ASSERT_EQ(v, k);
    }
}

TEST(PaletteOrdered, MapsSpacesAndStrengthFollowTheRule) {
    const int w = 53, h = 29;
    const Bytes rgb = Picture(w, h, 3);
    const SDevicePalette acep7 = Preset("acep7"), bwry = Preset("bwry");
    struct SCase {
        const char* method;
        const SDevicePalette* palette;
        EMatchSpace space;
        uint32_t strength;
    };
    const SCase cases[] = {
        {"bayer8", &acep7, EMatchSpace::Oklab, 65536}, {"bayer2", &acep7, EMatchSpace::Oklab, 65536},
        {"bayer16", &acep7, EMatchSpace::Linear, 65536}, {"cluster6", &bwry, EMatchSpace::Srgb, 65536},
        {"bluenoise", &acep7, EMatchSpace::Oklab, 65536}, {"bayer8", &acep7, EMatchSpace::Oklab, 0},
        {"bayer8", &acep7, EMatchSpace::Oklab, 30000},    {"threshold", &bwry, EMatchSpace::Oklab, 65536},
    };
    for (const SCase& c : cases) {
        tbd::SPaletteOrdered how;
        how.map = Method(c.method).map;
        how.palette = c.palette;
        how.space = c.space;
        how.strength = c.strength;
        const Bytes want = RefOrdered(*c.palette, c.space, *how.map, c.strength, rgb, w, h);
        EXPECT_EQ(Differences(Ordered(how, rgb, w, h), want), 0u) << c.method << " strength " << c.strength;
        how.order = tbd::EChannelOrder::Bgr;
        EXPECT_EQ(Differences(Ordered(how, Bgr(rgb), w, h, {3, 10}), want), 0u) << c.method << " from BGR, in bands";
        how.threads = 3;
        // The order is still BGR here, so the input stays swapped. The bands of 1, 27 and 1 rows
        // include two with fewer rows than threads.
        EXPECT_EQ(Differences(Ordered(how, Bgr(rgb), w, h, {1, 27}), want), 0u) << c.method << " on threads";
    }
}

// Palettes of duplicates (acep7's inks repeated to 256 entries, and 256 x black): ordered and
// diffused pictures are what the rules give trying every colour, and only the first entry of
// each duplicate comes out. Before duplicates were merged in the search, 256 x black took
// seconds of an 800 x 480 picture.
TEST(PaletteOrdered, DuplicateColoursComeOutAsTheFirstOfEach) {
    const int w = 40, h = 24;
    const Bytes rgb = Picture(w, h, 6);
    const SDevicePalette acep7 = Preset("acep7");
    SDevicePalette repeated, black;
    repeated.count = black.count = 256;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t k = (i * 3 + i / 7) % 7;  // each ink first met at a different place
        repeated.native[i] = acep7.native[k];
        repeated.measured[i] = acep7.measured[k];
        black.native[i] = black.measured[i] = SColour{0, 0, 0};
    }
    for (const SDevicePalette* p : {&repeated, &black}) {
        bool first[256] = {};
        for (uint32_t i = 0; i < 256; ++i) {
            first[i] = true;
            for (uint32_t j = 0; j < i; ++j)
                if (p->measured[j].r == p->measured[i].r && p->measured[j].g == p->measured[i].g &&
                    p->measured[j].b == p->measured[i].b)
                    first[i] = false;
        }
        tbd::SPaletteOrdered how;
        how.map = Method("bayer8").map;
        how.palette = p;
        how.space = EMatchSpace::Oklab;
        const Bytes ordered = Ordered(how, rgb, w, h);
        EXPECT_EQ(Differences(ordered, RefOrdered(*p, how.space, *how.map, 65536, rgb, w, h)), 0u) << p->count;
        tbd::SColourDiffusion diffusion;
        diffusion.matrix = Method("floyd-steinberg").matrix;
        diffusion.palette = p;
        diffusion.space = EMatchSpace::Oklab;
        const Bytes diffused = Diffuse(diffusion, rgb, w, h);
        EXPECT_EQ(Differences(diffused, RefDiffuse(*p, diffusion.space, *diffusion.matrix, false, 65536, rgb, w, h)), 0u);
        for (uint8_t v : ordered) ASSERT_TRUE(first[v]) << int(v);
        for (uint8_t v : diffused) ASSERT_TRUE(first[v]) << int(v);
    }
}

// Palettes of up to eight colours in linear light or sRGB are tried colour by colour in single
// precision; where two colours are as near (duplicates, midpoints of grays in sRGB steps) the
// first must come out, as with the search: the bytes are the rule's tried exactly.
TEST(PaletteOrdered, FewInksTellTiesApartAsTryingEveryColour) {
    const int w = 48, h = 40;
    Bytes rgb = Picture(w, h, 9);
    for (size_t i = 0; i < 256; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<uint8_t>(i);  // every gray
    const SDevicePalette acep7 = Preset("acep7");
    SDevicePalette twice = acep7, grays;
    twice.count = 8;  // acep7's third ink again, last
    twice.native[7] = acep7.native[2];
    twice.measured[7] = acep7.measured[2];
    const SColour g[] = {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {0, 128, 255}, {255, 128, 0}, {64, 64, 192}};
    grays.count = 6;
    for (uint32_t k = 0; k < grays.count; ++k) grays.native[k] = grays.measured[k] = g[k];
    for (const SDevicePalette* p : {&twice, &grays})
        for (EMatchSpace space : {EMatchSpace::Linear, EMatchSpace::Srgb}) {
            tbd::SPaletteOrdered how;
            how.map = Method("bayer8").map;
            how.palette = p;
            how.space = space;
            const Bytes ordered = Ordered(how, rgb, w, h);
            EXPECT_EQ(Differences(ordered, RefOrdered(*p, space, *how.map, 65536, rgb, w, h)), 0u)
                << p->count << " colours, space " << int(space);
            if (p == &twice)
                for (uint8_t v : ordered) ASSERT_NE(v, 7) << "the duplicate";
        }
}

// Threads sharing the plans: each claims the plans its columns lack and makes them a batch at a
// time, and waits for those another thread is making; the bytes are those of one thread, and of
// the rule tried colour by colour.
TEST(PaletteOrdered, ThreadsMakingPlansInBatchesGiveTheBytesOfOne) {
    const int w = 1024, h = 64;  // 64 Kpx: four threads' worth
    const Bytes rgb = Picture(w, h, 8);
    const SDevicePalette acep7 = Preset("acep7");
    tbd::SPaletteOrdered how;
    how.map = Method("bayer8").map;
    how.palette = &acep7;
    how.space = EMatchSpace::Oklab;
    const Bytes one = Ordered(how, rgb, w, h, {64});
    EXPECT_EQ(Differences(one, RefOrdered(acep7, how.space, *how.map, 65536, rgb, w, h)), 0u);
    for (unsigned threads : {2u, 4u}) {
        how.threads = threads;
        EXPECT_EQ(Differences(Ordered(how, rgb, w, h, {64}), one), 0u) << threads << " threads";
    }
}

TEST(PaletteOrdered, PureInksStayPureAndGraysMixInLinearLight) {
    const SDevicePalette bwr = Preset("bwr");
    tbd::SPaletteOrdered how;
    how.map = Method("bayer8").map;
    how.palette = &bwr;
    tbd::CPaletteOrdered k;
    ASSERT_TRUE(k.Start(how, 8).ok());
    for (uint32_t ink = 0; ink < 3; ++ink) {
        const uint8_t* plan = k.PlanOf(bwr.native[ink].r, bwr.native[ink].g, bwr.native[ink].b);
        for (uint32_t i = 0; i < k.PlanLength(); ++i) ASSERT_EQ(plan[i], ink);
    }
    const SDevicePalette bw = Preset("bw");
    how.palette = &bw;
    // The same kernel is started again, so no plan made for the previous palette may remain.
    ASSERT_TRUE(k.Start(how, 8).ok());
    // Steps of 4 lie on the grid the colours are rounded to, so the plan is made for exactly this
    // gray.
    for (int g = 0; g < 256; g += 4) {
        const uint8_t* plan = k.PlanOf(uint8_t(g), uint8_t(g), uint8_t(g));
        int white = 0;
        // Adding up the indices counts the white entries, because the two inks are 0 for black and
        // 1 for white.
        for (uint32_t i = 0; i < 64; ++i) white += plan[i];
        // The share of white must match linear light to within one entry of 64. Gray 128 decodes
        // to about 0.216, so 13 or 14 entries pass, while mixing by the sRGB value would give
        // about 32.
        EXPECT_NEAR(white / 64.0, Decoded(g / 255.0), 1.0 / 64 + 1e-9) << g;
        for (uint32_t i = 1; i < 64; ++i) ASSERT_LE(plan[i], plan[i - 1]) << "white first";
    }
}
