// The band-fed halftoners against the rules computed another way (support/Reference.h): every
// method, output levels, strengths, serpentine rows and inversion, and the same bytes for any
// banding and any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "Cpus.h"
#include "DiffusionKernel.h"
#include "GrayLevels.h"
#include "GrayRules.h"
#include "Methods.h"
#include "ThresholdMaps.h"
#include "VariableCoefficients.h"
#include "OrderedKernel.h"
#include "Wavefront.h"
#include "support/Reference.h"

using namespace testsupport;

namespace {

Bytes Noise(int width, int rows, uint32_t seed) {
    Bytes g(static_cast<size_t>(width) * static_cast<size_t>(rows));
    for (size_t i = 0; i < g.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // a gradient with grain, and runs of the extremes that push the errors to their bounds
        const size_t x = i % static_cast<size_t>(width);
        const uint8_t grain = static_cast<uint8_t>(seed >> 24);
        g[i] = (i / 97) % 5 == 0 ? static_cast<uint8_t>((seed >> 20) & 1 ? 255 : 0)
                                 : static_cast<uint8_t>((x * 255 / static_cast<size_t>(width) + grain) / 2);
    }
    return g;
}

std::vector<RefTap> TapsOf(const tbd::SDiffusionMatrix& m) {
    std::vector<RefTap> taps;
    for (uint32_t t = 0; t < m.tapCount; ++t) taps.push_back({m.taps[t].dx, m.taps[t].dy, m.taps[t].weight});
    return taps;
}

// Band heights that come round in turn: one row, a few, and odd sizes.
const size_t kBandings[][4] = {{1, 1, 1, 1}, {3, 1, 7, 2}, {100000, 0, 0, 0}};

// Feeds the picture's rows in bands of the given heights, in turn.
template <class Halftoner>
Bytes Feed(Halftoner& h, const Bytes& gray, size_t width, const size_t* bands) {
    Bytes out(gray.size());
    const size_t rows = gray.size() / width;
    for (size_t y = 0, b = 0; y < rows; b = (b + 1) % 4) {
        size_t n = bands[b] != 0 ? bands[b] : bands[0];
        if (n > rows - y) n = rows - y;
        h.Run(gray.data() + y * width, static_cast<ptrdiff_t>(width), out.data() + y * width, static_cast<ptrdiff_t>(width), n);
        y += n;
    }
    return out;
}

std::vector<const tbd::SMethod*> Methods(bool diffusion) {
    std::vector<const tbd::SMethod*> found;
    for (size_t i = 0; i < tbd::MethodCount(); ++i)
        if ((tbd::MethodAt(i).matrix != nullptr) == diffusion) found.push_back(&tbd::MethodAt(i));
    return found;
}

}  // namespace

TEST(Diffusion, EveryMatrixFollowsTheRuleForLevelsStrengthsSerpentineAndInversion) {
    const int w = 37, h = 23;
    const Bytes gray = Noise(w, h, 7);
    // in 1024ths, the rule's step; the kernel takes them in 1/65536
    const uint32_t strengths[] = {1024, 768, 0, 717, 1023};
    for (const tbd::SMethod* m : Methods(true))
        for (uint32_t levels : {2u, 3u, 4u, 16u, 256u})
            for (uint32_t s : strengths)
                for (bool serpentine : {false, true})
                    for (bool invert : {false, true}) {
                        tbd::SDiffusionOptions o;
                        o.levels = levels;
                        o.strength = s * 64;
                        o.serpentine = serpentine;
                        o.invert = invert;
                        tbd::CDiffusionHalftoner k;
                        ASSERT_TRUE(k.Start(*m->matrix, o, w, h).ok());
                        const Bytes got = Feed(k, gray, w, kBandings[(levels + s) % 3]);
                        const Bytes want = RefDiffusion(gray, w, h, static_cast<int>(m->matrix->divisor), TapsOf(*m->matrix),
                                                        static_cast<int>(levels), static_cast<int>(s), 1024, serpentine,
                                                        invert);
                        ASSERT_EQ(got, want) << m->name << " levels " << levels << " strength " << s << "/1024"
                                             << (serpentine ? " serpentine" : "") << (invert ? " inverted" : "");
                    }
}

// A matrix that none of the built-in loops was made for (it reaches 3 pixels and 3 rows)
// takes the general loop, on one thread and on several.
TEST(Diffusion, AnyOtherMatrixFollowsTheSameRule) {
    const tbd::SDiffusionMatrix wide = {16, 5, {{1, 0, 5}, {3, 0, 2}, {-3, 1, 3}, {0, 1, 4}, {1, 3, 2}}};
    const int w = 8192, h = 40;
    const Bytes gray = Noise(w, h, 11);
    const Bytes want = RefDiffusion(gray, w, h, 16, TapsOf(wide), 3, 683, 1024);
    for (unsigned threads : {1u, 4u}) {
        tbd::SDiffusionOptions o;
        o.levels = 3;
        o.strength = 43690;  // 2/3 in 1/65536, 683/1024 in the rule
        o.threads = threads;
        tbd::CDiffusionHalftoner k;
        ASSERT_TRUE(k.Start(wide, o, w, h).ok());
        EXPECT_EQ(k.Threads(), threads);
        EXPECT_EQ(Feed(k, gray, w, kBandings[1]), want) << threads << " threads";
    }
}

namespace {

// Threshold-modulated diffusion written out plainly: a whole plane of error sums, the level
// chosen for v + m and the error taken from v (SDiffusionOptions::modulation), full strength.
// Each pixel of a w x h plane in the order of travel: f(x, y, back, at), back when its row runs
// right to left, at its place in the plane.
template <class F>
void InTravel(int w, int h, bool serpentine, F f) {
    for (int y = 0; y < h; ++y) {
        const bool back = serpentine && y % 2 == 1;
        for (int i = 0; i < w; ++i) {
            const int x = back ? w - 1 - i : i;
            f(x, y, back, static_cast<size_t>(y) * w + x);
        }
    }
}

int64_t FloorDiv(int64_t a, int64_t b) { return static_cast<int64_t>(std::floor(static_cast<double>(a) / b)); }

Bytes RefModulated(const Bytes& gray, int w, int h, const tbd::SMethod& m, int levels, bool serpentine) {
    const tbd::SDiffusionMatrix& k = *m.matrix;
    const tbd::SThresholdMap& map = *m.modulation;
    std::vector<int64_t> err(gray.size(), 0);
    Bytes out(gray.size());
    InTravel(w, h, serpentine, [&](int x, int y, bool back, size_t at) {
        const int g = gray[at];
        const bool pure = levels > 2 && (g == 0 || g == 255);
        const int64_t d = k.divisor;
        int64_t v = g + (pure ? 0 : FloorDiv(err[at] + d / 2, d));
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        const int64_t swing = (int64_t{m.modulationPeak} * 4 * g * (255 - g) + 65025 / 2) / 65025;
        const int64_t l = map.levels, r = map.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        int64_t c = v + FloorDiv(swing * (2 * (l - r) - 1), 2 * l);
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        int best = 0;  // the nearest level, the upper of two as near
        for (int n = 1; n < levels; ++n) {
            const int64_t a = std::llabs(c - std::lround(255.0 * n / (levels - 1)));
            const int64_t b = std::llabs(c - std::lround(255.0 * best / (levels - 1)));
            if (a <= b) best = n;
        }
        const int64_t level = std::lround(255.0 * best / (levels - 1));
        out[at] = static_cast<uint8_t>(level);
        const int64_t e = v - level;
        for (uint32_t t = 0; t < k.tapCount; ++t) {
            const int tx = x + (back ? -k.taps[t].dx : k.taps[t].dx), ty = y + k.taps[t].dy;
            if (tx >= 0 && tx < w && ty < h) err[static_cast<size_t>(ty) * w + tx] += e * k.taps[t].weight;
        }
    });
    return out;
}

std::vector<const tbd::SMethod*> ModulatedMethods() {
    std::vector<const tbd::SMethod*> found;
    for (const tbd::SMethod* m : Methods(true))
        if (m->modulation != nullptr && m->variable == nullptr) found.push_back(m);
    return found;
}

tbd::SDiffusionOptions ModulatedOptions(const tbd::SMethod& m, uint32_t levels, unsigned threads, bool serpentine) {
    tbd::SDiffusionOptions o;
    o.levels = levels;
    o.threads = threads;
    o.serpentine = serpentine;
    o.modulation = m.modulation;
    o.modulationPeak = m.modulationPeak;
    return o;
}

// The power of a flat patch's halftone below 1/8 cycle a pixel, its values out / 255 less their
// mean, as the sum of |DFT|^2 / N^2 (bench/quality.py's worms, here in the rows' own light):
// a DFT of the 256^2 centre limited to the low frequencies.
double LowFrequencyEnergy(const Bytes& out, int w) {
    const int n = 256, off = (w - n) / 2, reach = n / 8;
    std::vector<double> lum(n * n);
    double mean = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) mean += lum[y * n + x] = out[static_cast<size_t>(y + off) * w + x + off] / 255.0;
    mean /= n * n;
    const double turn = 2 * std::acos(-1.0) / n;
    const int span = 2 * reach + 1;
    std::vector<double> re(static_cast<size_t>(n) * span), im(re.size());  // rows' DFT at |fx| < 1/8
    for (int y = 0; y < n; ++y)
        for (int f = -reach; f <= reach; ++f) {
            double a = 0, b = 0;
            for (int x = 0; x < n; ++x) {
                a += (lum[y * n + x] - mean) * std::cos(turn * f * x);
                b -= (lum[y * n + x] - mean) * std::sin(turn * f * x);
            }
            re[y * span + f + reach] = a, im[y * span + f + reach] = b;
        }
    double power = 0;
    for (int fx = -reach; fx <= reach; ++fx)
        for (int fy = -reach; fy <= reach; ++fy) {
            if (fx * fx + fy * fy >= reach * reach) continue;
            double a = 0, b = 0;
            for (int y = 0; y < n; ++y) {
                const double c = std::cos(turn * fy * y), s = -std::sin(turn * fy * y);
                const double pr = re[y * span + fx + reach], pi = im[y * span + fx + reach];
                a += pr * c - pi * s, b += pr * s + pi * c;
            }
            power += (a * a + b * b) / (double(n) * n * n * n);
        }
    return power;
}

}  // namespace

// The modulated methods follow their rule on one thread and on several, in any banding, and
// serpentine; the plain matrix of the same row keeps its own bytes (the modulation is the
// method's, not the matrix's).
TEST(Diffusion, ModulatedThresholdsFollowTheirRuleOnAnyThreadsAndBands) {
    const int w = 8192, h = 41;
    const Bytes gray = Noise(w, h, 5);
    const std::vector<const tbd::SMethod*> modulated = ModulatedMethods();
    ASSERT_GE(modulated.size(), 2u);
    for (const tbd::SMethod* m : modulated)
        for (uint32_t levels : {2u, 4u}) {
            const Bytes want = RefModulated(gray, w, h, *m, static_cast<int>(levels), false);
            for (unsigned threads : {1u, 2u, 4u})
                for (const auto& bands : kBandings) {
                    tbd::CDiffusionHalftoner k;
                    ASSERT_TRUE(k.Start(*m->matrix, ModulatedOptions(*m, levels, threads, false), w, h).ok());
                    ASSERT_EQ(k.Threads(), threads);
                    ASSERT_EQ(Feed(k, gray, w, bands), want) << m->name << " levels " << levels << ", " << threads
                                                             << " threads, bands of " << bands[0];
                }
            tbd::CDiffusionHalftoner serp;
            ASSERT_TRUE(serp.Start(*m->matrix, ModulatedOptions(*m, levels, 1, true), 300, h).ok());
            const Bytes narrow(gray.begin(), gray.begin() + 300 * h);
            EXPECT_EQ(Feed(serp, narrow, 300, kBandings[1]), RefModulated(narrow, 300, h, *m, static_cast<int>(levels), true))
                << m->name << " serpentine";
            tbd::CDiffusionHalftoner plain;
            tbd::SDiffusionOptions o;
            o.levels = levels;
            ASSERT_TRUE(plain.Start(*m->matrix, o, w, h).ok());
            EXPECT_NE(Feed(plain, gray, w, kBandings[2]), want) << m->name << ": the modulation changed nothing";
        }
}

// Flat patches of the rows' light at 5 to 95 %: each modulated method keeps the patch's mean
// (within a level, the edges' errors lost), and its low-frequency energy (worms) stays modest:
// below 0.08e-3 at every tone, and half Floyd-Steinberg's (0.18e-3) at 5 and 95 %.
TEST(Diffusion, ModulatedMethodsKeepTheMeanAndFewWorms) {
    const int w = 320, h = 320;
    const tbd::SMethod& fs = tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg")));
    for (const uint8_t g : {13, 64, 128, 192, 242}) {
        const Bytes gray(static_cast<size_t>(w) * h, g);
        auto run = [&](const tbd::SMethod& m) {
            tbd::CDiffusionHalftoner k;
            EXPECT_TRUE(k.Start(*m.matrix, ModulatedOptions(m, 2, 1, false), w, h).ok());
            return Feed(k, gray, w, kBandings[2]);
        };
        const double fsWorms = LowFrequencyEnergy(run(fs), w);
        for (const tbd::SMethod* m : ModulatedMethods()) {
            const Bytes out = run(*m);
            double mean = 0;
            for (uint8_t v : out) mean += v;
            mean /= static_cast<double>(out.size());
            EXPECT_NEAR(mean, g, 1.0) << m->name << " at gray " << int(g);
            const double worms = LowFrequencyEnergy(out, w);
            EXPECT_LT(worms, 0.08e-3) << m->name << " at gray " << int(g);
            if (g == 13 || g == 242) EXPECT_LT(worms, fsWorms / 2) << m->name << " at gray " << int(g);
        }
    }
}

namespace {

std::vector<const tbd::SMethod*> VariableMethods() {
    std::vector<const tbd::SMethod*> found;
    for (const tbd::SMethod* m : Methods(true))
        if (m->variable != nullptr) found.push_back(m);
    return found;
}

tbd::SDiffusionOptions VariableOptions(const tbd::SMethod& m, uint32_t levels, unsigned threads, bool serpentine) {
    tbd::SDiffusionOptions o = ModulatedOptions(m, levels, threads, serpentine);
    o.variable = m.variable;
    return o;
}

// Variable-coefficient diffusion written out plainly (SDiffusionOptions::variable): the tone of
// each gray between the levels around it picks the weights and the modulation's strength.
Bytes RefVariable(const Bytes& gray, int w, int h, const tbd::SMethod& m, int levels, bool serpentine) {
    const tbd::SVariableDiffusion& table = *m.variable;
    std::vector<int64_t> err(gray.size(), 0);
    Bytes out(gray.size());
    auto level = [&](int n) { return static_cast<int64_t>(std::lround(255.0 * n / (levels - 1))); };
    const int64_t d = tbd::kVariableDivisor;
    InTravel(w, h, serpentine, [&](int x, int y, bool back, size_t at) {
        const int g = gray[at];
        int lo = 0;
        while (lo + 1 < levels - 1 && level(lo + 1) <= g) ++lo;
        const int64_t step = level(lo + 1) - level(lo);
        const int64_t tone = ((g - level(lo)) * 255 + step / 2) / step;
        const size_t index = static_cast<size_t>(tone > 127 ? 255 - tone : tone);
        const bool pure = g == 0 || g == 255;
        int64_t v = g + (pure ? 0 : FloorDiv(err[at] + d / 2, d));
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        int64_t c = v;
        if (m.modulation != nullptr) {
            const int64_t swing = (int64_t{table.modulation[index]} * m.modulationPeak * step + 10000) / 20000;
            const int64_t l = m.modulation->levels;
            const int64_t r = m.modulation->At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            c += FloorDiv(swing * (2 * (l - r) - 1 - l), 2 * l);
            c = c < 0 ? 0 : c > 255 ? 255 : c;
        }
        int best = 0;  // the nearest level, the upper of two as near
        for (int n = 1; n < levels; ++n)
            if (std::llabs(c - level(n)) <= std::llabs(c - level(best))) best = n;
        out[at] = static_cast<uint8_t>(level(best));
        const int64_t e = v - level(best);
        const tbd::SVariableWeights& k = table.weights[index];
        const int dir = back ? -1 : 1;
        const struct {
            int dx, dy;
            int64_t weight;
        } taps[] = {{dir, 0, k.right}, {-dir, 1, k.downBehind}, {0, 1, k.down}};
        for (const auto& t : taps)
            if (x + t.dx >= 0 && x + t.dx < w && y + t.dy < h)
                err[static_cast<size_t>(y + t.dy) * w + x + t.dx] += e * t.weight;
    });
    return out;
}

}  // namespace

// The published tables: Ostromoukhov's rows as given, Zhou and Fang's as their interpolated
// table has them between the key tones, each in 1/256 rounded.
TEST(Diffusion, VariableTablesHoldThePublishedWeights) {
    const struct {
        const tbd::SVariableDiffusion& table;
        int tone, right, downBehind, down, modulation;
    } kRows[] = {
        {tbd::kOstromoukhovDiffusion, 0, 185, 0, 71, 0},  // 13 0 5
        {tbd::kOstromoukhovDiffusion, 64, 134, 122, 0, 0},  // 11 10 0
        {tbd::kOstromoukhovDiffusion, 127, 171, 43, 42, 0},  // 4 1 1
        {tbd::kZhouFangDiffusion, 7, 148, 29, 79, 5},  // 0.579712 0.113951 0.306337
        {tbd::kZhouFangDiffusion, 50, 105, 109, 42, 39},  // 0.410459 0.424631 0.164909; 38.8 %, rounded
        {tbd::kZhouFangDiffusion, 72, 99, 138, 19, 75},  // 0.384778 0.538441 0.076782
        {tbd::kZhouFangDiffusion, 95, 87, 94, 75, 17},  // 0.341173 0.368994 0.289833
        {tbd::kZhouFangDiffusion, 107, 84, 96, 76, 70},  // 0.329547 0.376208 0.294246
    };
    for (const auto& r : kRows) {
        const tbd::SVariableWeights& k = r.table.weights[r.tone];
        EXPECT_EQ(k.right, r.right) << "tone " << r.tone;
        EXPECT_EQ(k.downBehind, r.downBehind) << "tone " << r.tone;
        EXPECT_EQ(k.down, r.down) << "tone " << r.tone;
        EXPECT_EQ(r.table.modulation[r.tone], r.modulation) << "tone " << r.tone;
    }
    for (const tbd::SVariableDiffusion* t : {&tbd::kOstromoukhovDiffusion, &tbd::kZhouFangDiffusion})
        for (const tbd::SVariableWeights& k : t->weights) EXPECT_EQ(k.right + k.downBehind + k.down, 256);
}

// The variable-coefficient methods follow their rule: serpentine as their rows run them, and
// in one direction on one thread and on several, in any banding.
TEST(Diffusion, VariableCoefficientsFollowTheirRuleOnAnyThreadsAndBands) {
    const int w = 8192, h = 41, narrow = 300;
    Bytes gray = Noise(w, h, 9);
    for (size_t i = 0; i < gray.size(); i += 97) gray[i] = i % 2 == 0 ? 0 : 255;  // pure pixels amid the rest
    const Bytes part(gray.begin(), gray.begin() + narrow * h);
    const std::vector<const tbd::SMethod*> variable = VariableMethods();
    ASSERT_EQ(variable.size(), 2u);
    for (const tbd::SMethod* m : variable) {
        EXPECT_TRUE(m->serpentine) << m->name;
        for (uint32_t levels : {2u, 4u}) {
            tbd::CDiffusionHalftoner serp;
            ASSERT_TRUE(serp.Start(*m->matrix, VariableOptions(*m, levels, 4, true), narrow, h).ok());
            EXPECT_EQ(serp.Threads(), 1u);
            EXPECT_EQ(Feed(serp, part, narrow, kBandings[1]), RefVariable(part, narrow, h, *m, static_cast<int>(levels), true))
                << m->name << " levels " << levels << " serpentine";
            const Bytes want = RefVariable(gray, w, h, *m, static_cast<int>(levels), false);
            for (unsigned threads : {1u, 4u})
                for (const auto& bands : kBandings) {
                    tbd::CDiffusionHalftoner k;
                    ASSERT_TRUE(k.Start(*m->matrix, VariableOptions(*m, levels, threads, false), w, h).ok());
                    ASSERT_EQ(k.Threads(), threads);
                    ASSERT_EQ(Feed(k, gray, w, bands), want) << m->name << " levels " << levels << ", " << threads
                                                             << " threads, bands of " << bands[0];
                }
        }
    }
}

// Flat patches of the rows' light: the mean kept within 1 % (the patch's edges lose more error
// than Floyd-Steinberg's where a tone's weights send none down); pure black and white stay
// pure beside them; and at 5 and 95 % (where Floyd-Steinberg's dots line up in worms) the
// low-frequency energy is below half of Floyd-Steinberg's.
TEST(Diffusion, VariableCoefficientsKeepTheMeanAndPureEnds) {
    const int w = 320, h = 320;
    const tbd::SMethod& fs = tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg")));
    for (const tbd::SMethod* m : VariableMethods())
        for (const uint8_t g : {13, 64, 128, 192, 242}) {
            Bytes gray(static_cast<size_t>(w) * h, g);
            // (with floyd-steinberg, whose row has no table: the matrix alone)
            auto run = [&](const tbd::SMethod& with, const Bytes& in, uint32_t levels, uint32_t strength) {
                tbd::SDiffusionOptions o = VariableOptions(with, levels, 1, with.serpentine);
                o.strength = strength;
                tbd::CDiffusionHalftoner k;
                EXPECT_TRUE(k.Start(*with.matrix, o, w, h).ok());
                return Feed(k, in, w, kBandings[2]);
            };
            const Bytes out = run(*m, gray, 2, tbd::kFullStrength);
            // less than full strength keeps the mean as well
            for (const Bytes& b : {out, run(*m, gray, 2, tbd::kFullStrength / 2), run(*m, gray, 4, 10000)}) {
                double mean = 0;
                for (uint8_t v : b) mean += v;
                mean /= static_cast<double>(b.size());
                EXPECT_NEAR(mean, g, 2.55) << m->name << " at gray " << int(g);
            }
            if (g == 13 || g == 242)
                EXPECT_LT(LowFrequencyEnergy(out, w), LowFrequencyEnergy(run(fs, gray, 2, tbd::kFullStrength), w) / 2)
                    << m->name << " at gray " << int(g);
            // a black and a white square inside the patch
            for (int y = 100; y < 160; ++y)
                for (int x = 100; x < 220; ++x) gray[static_cast<size_t>(y) * w + x] = x < 160 ? 0 : 255;
            for (uint32_t levels : {2u, 4u}) {
                const Bytes squares = run(*m, gray, levels, tbd::kFullStrength);
                for (size_t i = 0; i < gray.size(); ++i)
                    if (gray[i] == 0 || gray[i] == 255)
                        ASSERT_EQ(squares[i], gray[i]) << m->name << " levels " << levels << " at gray " << int(g);
            }
        }
}

// The wavefront: several threads over a picture wide and tall enough to keep them, in bands
// of one row and of several, give the one-thread bytes.
TEST(Diffusion, ThreadsAndBandsGiveTheSameBytes) {
    const int w = 8192, h = 41;  // an odd count: the last pair of rows is one row
    const Bytes gray = Noise(w, h, 3);
    for (const char* name : {"floyd-steinberg", "atkinson", "jarvis", "stucki", "sierra-lite"}) {
        const tbd::SMethod& m = tbd::MethodAt(static_cast<size_t>(tbd::FindMethod(name)));
        const Bytes want = RefDiffusion(gray, w, h, static_cast<int>(m.matrix->divisor), TapsOf(*m.matrix), 4);
        for (unsigned threads : {2u, 4u})
            for (const auto& bands : kBandings) {
                tbd::SDiffusionOptions o;
                o.levels = 4;
                o.threads = threads;
                tbd::CDiffusionHalftoner k;
                ASSERT_TRUE(k.Start(*m.matrix, o, w, h).ok());
                ASSERT_EQ(k.Threads(), threads);
                ASSERT_EQ(Feed(k, gray, w, bands), want) << name << ", " << threads << " threads, bands of " << bands[0];
            }
    }
}

// Rows made by the halftone (a colour picture made gray in linear light, each row on the
// thread that diffuses it) give the bytes of rows made first: one thread and several, widths of
// one pixel and odd ones, a one-row picture, bands of one row up to the whole, each row made
// once, into its out row however far apart the rows lie.
TEST(Diffusion, RowsMadeOnTheWavefrontGiveTheBytesOfRowsMadeFirst) {
    struct Case {
        int width, height;
        unsigned threads;
    };
    const tbd::SDiffusionMatrix& fs = *tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg"))).matrix;
    const size_t bandings[][4] = {{1, 1, 1, 1}, {3, 1, 7, 2}, {16, 5, 0, 0}, {100000, 0, 0, 0}};
    for (const Case& c : {Case{1, 9, 1}, Case{3, 1, 1}, Case{8192, 1, 4}, Case{4097, 67, 2}, Case{8193, 33, 4}}) {
        const size_t w = static_cast<size_t>(c.width), h = static_cast<size_t>(c.height);
        const Bytes colour = Noise(c.width * 3, c.height, 17);
        Bytes gray(w * h);
        for (size_t y = 0; y < h; ++y)
            tbd::GrayFromColour(tbd::EGrayRule::Linear, tbd::EChannelOrder::Bgr, colour.data() + 3 * w * y,
                                gray.data() + w * y, w);
        tbd::SDiffusionOptions o;
        o.threads = c.threads;
        tbd::CDiffusionHalftoner first;
        ASSERT_TRUE(first.Start(fs, o, w, h).ok());
        const Bytes want = Feed(first, gray, w, bandings[3]);
        for (const auto& bands : bandings) {
            tbd::CDiffusionHalftoner k;
            ASSERT_TRUE(k.Start(fs, o, w, h).ok());
            if (w * h >= 8192 * 32) ASSERT_EQ(k.Threads(), c.threads);
            const size_t stride = w + 5;  // out rows apart from the input's
            Bytes out(stride * h, 7);
            std::vector<int> made(h, 0);
            for (size_t y = 0, b = 0; y < h; b = (b + 1) % 4) {
                size_t n = bands[b] != 0 ? bands[b] : bands[0];
                if (n > h - y) n = h - y;
                auto make = [&, y](size_t i, uint8_t* row) {
                    ++made[y + i];  // each row by one thread
                    tbd::GrayFromColour(tbd::EGrayRule::Linear, tbd::EChannelOrder::Bgr, colour.data() + 3 * w * (y + i), row, w);
                };
                k.RunMade(make, out.data() + stride * y, static_cast<ptrdiff_t>(stride), n);
                y += n;
            }
            Bytes got(w * h);
            for (size_t y = 0; y < h; ++y) {
                std::memcpy(got.data() + w * y, out.data() + stride * y, w);
                ASSERT_EQ(out[stride * y + w], 7) << "row " << y << " written past its width";
                ASSERT_EQ(made[y], 1) << "row " << y;
            }
            ASSERT_EQ(got, want) << c.width << " x " << c.height << ", " << c.threads << " threads, bands of " << bands[0];
        }
    }
}

TEST(Diffusion, LevelCodesReplaceTheGrays) {
    const uint8_t codes[4] = {0, 1, 2, 3};
    tbd::SDiffusionOptions o;
    o.levels = 4;
    o.codes = codes;
    o.invert = true;  // codes win
    const int w = 64, h = 8;
    const Bytes gray = Noise(w, h, 5);
    tbd::CDiffusionHalftoner k;
    ASSERT_TRUE(k.Start(*tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg"))).matrix, o, w, h).ok());
    const Bytes got = Feed(k, gray, w, kBandings[2]);
    const Bytes levels = RefDiffusion(gray, w, h, 16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}, 4);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], levels[i] / 85) << i;
}

// Rows of linear light hold sRGB's gray levels where their light is: 4 levels at 0, 23, 102
// and 255. The pixel takes the nearest of those, and the error is measured from it.
TEST(Diffusion, LevelValuesSayWhereTheLevelsLieInTheRows) {
    const uint8_t values[4] = {0, 23, 102, 255};
    const std::vector<int> asInts(values, values + 4);
    const tbd::SDiffusionMatrix& fs = *tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg"))).matrix;
    const int w = 61, h = 13;
    const Bytes gray = Noise(w, h, 9);
    for (uint32_t s : {1024u, 768u}) {
        tbd::SDiffusionOptions o;
        o.levels = 4;
        o.levelValues = values;
        o.strength = s * 64;
        tbd::CDiffusionHalftoner k;
        ASSERT_TRUE(k.Start(fs, o, w, h).ok());
        const Bytes want = RefDiffusion(gray, w, h, 16, TapsOf(fs), 4, static_cast<int>(s), 1024, false, false, &asInts);
        ASSERT_EQ(Feed(k, gray, w, kBandings[1]), want) << s << "/1024";
    }
    // a flat gray at a level's value is that level alone
    tbd::SDiffusionOptions o;
    o.levels = 4;
    o.levelValues = values;
    tbd::CDiffusionHalftoner k;
    ASSERT_TRUE(k.Start(fs, o, w, h).ok());
    for (uint8_t v : Feed(k, Bytes(size_t{w} * h, 23), w, kBandings[2])) ASSERT_EQ(v, 85);
    const uint8_t falling[4] = {0, 102, 23, 255};
    o.levelValues = falling;
    tbd::CDiffusionHalftoner bad;
    EXPECT_EQ(bad.Start(fs, o, w, h).kind, tbd::EStatus::Unsupported);
}

TEST(Diffusion, RefusesWhatItCannotDoExactly) {
    const tbd::SDiffusionMatrix& fs = *tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg"))).matrix;
    struct Case {
        uint32_t levels, strength;
    };
    for (const Case& c : {Case{1, 65536}, Case{257, 65536}, Case{2, 65537}, Case{2, 131072}}) {
        tbd::SDiffusionOptions o;
        o.levels = c.levels;
        o.strength = c.strength;
        tbd::CDiffusionHalftoner k;
        EXPECT_EQ(k.Start(fs, o, 8, 8).kind, tbd::EStatus::Unsupported) << c.levels << " " << c.strength;
    }
    const tbd::SDiffusionMatrix bad[] = {
        {16, 1, {{0, 0, 7}}},        // a tap on the pixel itself
        {16, 1, {{-1, 0, 7}}},       // a pixel already done
        {16, 1, {{5, 0, 7}}},        // too far along the row
        {16, 1, {{0, 5, 7}}},        // too many rows down
        {4, 2, {{1, 0, 3}, {0, 1, 3}}},  // more than the whole error
        {128, 1, {{1, 0, 7}}},       // a divisor the exact division does not cover
    };
    for (const tbd::SDiffusionMatrix& m : bad) {
        tbd::CDiffusionHalftoner k;
        EXPECT_EQ(k.Start(m, tbd::SDiffusionOptions(), 8, 8).kind, tbd::EStatus::Unsupported);
    }
}

// Threads only where they pay: never more than the rows, one per 2048 pixels of a row at most,
// at most four, one for small pictures and serpentine rows, and by default the processors this
// process has.
TEST(Diffusion, ThreadsFollowThePictureAndTheProcessors) {
    EXPECT_EQ(tbd::DiffusionThreads(8, 1, 1u << 20, false), 1u);  // a column: nothing to share
    EXPECT_EQ(tbd::DiffusionThreads(8, 3, 600000, false), 1u);
    EXPECT_EQ(tbd::DiffusionThreads(8, 100, 100, false), 1u);     // small
    EXPECT_EQ(tbd::DiffusionThreads(8, 8192, 8192, true), 1u);    // serpentine
    EXPECT_EQ(tbd::DiffusionThreads(8, 3000, 3000, false), 1u);
    EXPECT_EQ(tbd::DiffusionThreads(8, 8192, 8192, false), 4u);
    EXPECT_EQ(tbd::DiffusionThreads(8, 1u << 20, 3, false), 3u);  // three rows
    EXPECT_EQ(tbd::DiffusionThreads(3, 8192, 8192, false), 3u);
    EXPECT_EQ(tbd::DiffusionThreads(16, 40000, 30000, false), 4u);
    const unsigned cpus = tbd::AvailableCpus();
    EXPECT_GE(cpus, 1u);
    EXPECT_EQ(tbd::DiffusionThreads(0, 1u << 20, 1u << 20, false), cpus < 4 ? cpus : 4u);
}

// The budget is what the process may run on less what the other stages take, never below
// one, nor below two where there are two; asked for more, it gives no more.
TEST(Diffusion, TheBudgetLeavesTheOtherStagesTheirProcessors) {
    const unsigned cpus = tbd::AvailableCpus();
    EXPECT_EQ(tbd::ThreadBudget(0, 0), cpus);
    EXPECT_EQ(tbd::ThreadBudget(cpus + 5, 0), cpus);
    EXPECT_EQ(tbd::ThreadBudget(1, 0), 1u);
    struct Case {
        unsigned asked, busy, cpus, budget;
    };
    for (const Case& c : {Case{0, 0, 1, 1}, Case{0, 3, 1, 1}, Case{4, 0, 1, 1}, Case{0, 1, 2, 2}, Case{0, 2, 2, 2},
                          Case{1, 2, 2, 1}, Case{0, 1, 3, 2}, Case{0, 1, 4, 3}, Case{0, 2, 4, 2}, Case{0, 1, 6, 5},
                          Case{3, 1, 6, 3}, Case{9, 0, 6, 6}, Case{0, 9, 6, 2}})
        EXPECT_EQ(tbd::ThreadBudget(c.asked, c.busy, c.cpus), c.budget)
            << c.asked << " asked, " << c.busy << " busy, " << c.cpus << " processors";
}

#if defined(__linux__)
// On a thread allowed one processor (its helpers inherit the mask), the budget is one, and
// four wavefront threads asked for all the same share that one processor: the rows above are
// waited for by sleeping, and the bytes are those of one thread.
TEST(Diffusion, FourThreadsOnOneProcessorFinishWithTheSameBytes) {
    const int w = 8192, h = 64;
    const Bytes gray = Noise(w, h, 5);
    const tbd::SMethod& m = tbd::MethodAt(static_cast<size_t>(tbd::FindMethod("floyd-steinberg")));
    const Bytes want = RefDiffusion(gray, w, h, static_cast<int>(m.matrix->divisor), TapsOf(*m.matrix), 2);
    unsigned budget = 0;
    Bytes got;
    std::thread pinned([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) return;
        budget = tbd::ThreadBudget(0, 0);
        tbd::SDiffusionOptions o;
        o.threads = 4;
        tbd::CDiffusionHalftoner k;
        if (!k.Start(*m.matrix, o, w, h).ok() || k.Threads() != 4) return;
        got = Feed(k, gray, w, kBandings[1]);
    });
    pinned.join();
    EXPECT_EQ(budget, 1u);
    EXPECT_EQ(got, want);
}
#endif

TEST(Ordered, EveryMapFollowsTheRuleInAnyBandingAndInPlace) {
    const int w = 5000, h = 70;  // wider than the prepared span of thresholds
    const Bytes gray = Noise(w, h, 9);
    for (const tbd::SMethod* m : Methods(false))
        for (bool invert : {false, true}) {
            Bytes want(gray.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
                    const uint32_t t = m->map->values[static_cast<size_t>(y % static_cast<int>(m->map->height)) * m->map->width +
                                                      static_cast<size_t>(x % static_cast<int>(m->map->width))];
                    const bool white = gray[i] * m->map->levels / 256 > t;
                    want[i] = white != invert ? 255 : 0;
                }
            for (const auto& bands : kBandings) {
                tbd::COrderedHalftoner k;
                ASSERT_TRUE(k.Start(*m->map, w, invert).ok());
                ASSERT_EQ(Feed(k, gray, w, bands), want) << m->name << " bands of " << bands[0];
            }
            Bytes plane = gray;
            ASSERT_TRUE(tbd::DitherOrdered(*m->map, plane.data(), plane.data(), w, h, invert).ok());
            ASSERT_EQ(plane, want) << m->name << " in place";
        }
}
