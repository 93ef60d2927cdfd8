// Palettes: the presets, the colour list, and the nearest-colour search against trying every
// colour with the colour spaces written out again here.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ColourMatcher.h"
#include "ColourList.h"
#include "PalettePresets.h"
#include "support/ColourReference.h"

namespace {

using tbd::EMatchSpace;
using tbd::SDevicePalette;
using tbd::SColour;
using testsupport::Distance;
using testsupport::SPoint;

// Seven characters and the terminator fill the buffer exactly, as each channel is a byte and
// prints as two digits.
std::string Hex(SColour c) {
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
    return s;
}

// The reference position comes from the test support code and not from the matcher, so a mistake
// in the matcher's conversion shows up as a wrong index.
SPoint RefPoint(EMatchSpace space, SColour c) { return testsupport::PointOf(space, c.r, c.g, c.b); }

// Every colour tried, the lowest index among equals.
int RefNearest(const std::vector<SPoint>& palette, const SPoint& p) {
    // Starts from index 0 and moves only to a strictly smaller distance, which is what keeps the
    // lowest index among equals. The palette must hold at least one colour.
    int best = 0;
    for (size_t k = 1; k < palette.size(); ++k)
        if (Distance(p, palette[k]) < Distance(p, palette[static_cast<size_t>(best)])) best = static_cast<int>(k);
    return best;
}

// Checks the search on `colours`: the same index, or where two colours are as near but for a
// cube root rounded otherwise on this machine (a step or two of 2^-28 in Oklab), either. Equal
// distances give the lower index.
void ExpectNearestAsTried(const std::vector<SColour>& palette, EMatchSpace space, const std::vector<SColour>& colours,
                          const std::string& what) {
    tbd::CColourMatcher matcher;
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // palette.
    ASSERT_TRUE(matcher.Start(palette.data(), static_cast<uint32_t>(palette.size()), space).ok());
    std::vector<SPoint> points;
    for (SColour c : palette) points.push_back(RefPoint(space, c));
    int wrong = 0;
    for (SColour c : colours) {
        const SPoint p = RefPoint(space, c);
        const int want = RefNearest(points, p), got = matcher.Nearest(c.r, c.g, c.b);
        // How much farther the matcher's choice is than the reference's. It cannot be negative,
        // since want is the nearest, and it is 0 when both are equally near.
        const int64_t gap = Distance(p, points[static_cast<size_t>(got)]) - Distance(p, points[static_cast<size_t>(want)]);
        // The gap must be above 0 to be forgiven: an exact tie answered with the higher index is
        // still an error. The other two spaces get no allowance at all.
        const bool roundingTie = space == EMatchSpace::Oklab && gap > 0 && gap < (int64_t{1} << 32);
        if (got != want && !roundingTie) {
            // Prints the first five mismatches for each palette but counts them all, so a broken
            // search does not flood the log.
            if (++wrong <= 5) ADD_FAILURE() << what << ": " << Hex(c) << " gave " << got << ", nearest is " << want;
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

std::vector<SColour> RandomColours(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<SColour> v(n);
    // The braces fix the order of the three draws as red, green, blue, and the standard fixes the
    // generator's output, so a seed gives the same colours on every compiler. The shift keeps the
    // top 8 of 32 bits.
    for (auto& c : v) c = SColour{static_cast<uint8_t>(rng() >> 24), static_cast<uint8_t>(rng() >> 24), static_cast<uint8_t>(rng() >> 24)};
    return v;
}

// The two arrays go together by index, and the loops below count to 3, so a new space needs an
// entry in both and a higher bound there.
const EMatchSpace kSpaces[] = {EMatchSpace::Oklab, EMatchSpace::Linear, EMatchSpace::Srgb};
const char* const kSpaceNames[] = {"oklab", "linear", "srgb"};

}  // namespace

TEST(PalettePresets, EveryPresetParsesByNameWithItsColoursInOrder) {
    // The native colours are written as 0xrrggbb. The flag says whether at least one measured
    // colour differs from its native one.
    struct SCase {
        const char* name;
        std::vector<uint32_t> native;
        bool measured;
    };
    const SCase cases[] = {
        {"bw", {0x000000, 0xffffff}, false},
        {"gray4", {0x000000, 0x555555, 0xaaaaaa, 0xffffff}, false},
        {"gray16", {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777, 0x888888, 0x999999,
                    0xaaaaaa, 0xbbbbbb, 0xcccccc, 0xdddddd, 0xeeeeee, 0xffffff}, false},
        {"bwr", {0x000000, 0xffffff, 0xff0000}, false},
        {"bwy", {0x000000, 0xffffff, 0xffff00}, false},
        {"bwry", {0x000000, 0xffffff, 0xffff00, 0xff0000}, false},
        {"acep7", {0x000000, 0xffffff, 0x00ff00, 0x0000ff, 0xff0000, 0xffff00, 0xff8000}, true},
        {"spectra6", {0x000000, 0xffffff, 0xffff00, 0xff0000, 0x0000ff, 0x00ff00}, true},
    };
    // Has to stop the test on a mismatch, because the loop asks for a preset at every index of the
    // case list. The order of the cases is checked too.
    ASSERT_EQ(tbd::PalettePresetCount(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        EXPECT_STREQ(tbd::PalettePresetAt(i).name, c.name);
        SDevicePalette p;
        tbd::SColourRefusal why;
        ASSERT_TRUE(tbd::ParseColourList(c.name, p, why)) << c.name << ": " << why.reason;
        ASSERT_EQ(p.count, c.native.size()) << c.name;
        bool differs = false;
        for (uint32_t k = 0; k < p.count; ++k) {
            const uint32_t v = c.native[k];
            // Each cast keeps the low 8 bits: 0xff8000 shifted by 16 gives 0xff, shifted by 8
            // gives 0xff80 and so 0x80, and unshifted gives 0x00.
            EXPECT_EQ(p.native[k], (SColour{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)})) << c.name << " " << k;
            differs |= p.measured[k] != p.native[k];
        }
        EXPECT_EQ(differs, c.measured) << c.name;
        // Only black to white in even steps counts as a ramp. bwr contains black and white but
        // also red, so it gives 0.
        const uint32_t ramp = std::string(c.name) == "gray4" ? 4 : std::string(c.name) == "gray16" ? 16 : std::string(c.name) == "bw" ? 2 : 0;
        EXPECT_EQ(tbd::GrayRampLevels(p), ramp) << c.name;
    }
}

TEST(ColourSpec, ListsAndPairsParse) {
    SDevicePalette p;
    tbd::SColourRefusal why;
    // Tries the looser forms at once: spaces around items, a missing "#", capitals, and a pair. In
    // a pair the measured colour stands left of the "=" and the native one right, while a single
    // colour serves as both.
    ASSERT_TRUE(tbd::ParseColourList(" #000000 , FFFFFF,#1f1f1f=#ff8000 ", p, why)) << why.reason;
    ASSERT_EQ(p.count, 3u);
    EXPECT_EQ(p.native[1], (SColour{255, 255, 255}));
    EXPECT_EQ(p.measured[1], (SColour{255, 255, 255}));
    EXPECT_EQ(p.measured[2], (SColour{0x1f, 0x1f, 0x1f}));
    EXPECT_EQ(p.native[2], (SColour{0xff, 0x80, 0x00}));
    std::string all;
    // Builds 256 items, the most a list may hold, by repeating one digit six times: "#000000",
    // "#111111" up to "#ffffff", then round again. Only 16 differ, so repeated colours have to be
    // accepted.
    for (int i = 0; i < 256; ++i) all += (i ? ",#" : "#") + std::string(6, "0123456789abcdef"[i % 16]);
    ASSERT_TRUE(tbd::ParseColourList(all.c_str(), p, why)) << why.reason;
    EXPECT_EQ(p.count, 256u);
}

TEST(ColourSpec, RefusalsNameTheBadPartAndLeaveThePaletteAlone) {
    std::string many;
    // One colour more than the limit, to go with the list of exactly 256 that parses above.
    for (int i = 0; i < 257; ++i) many += i ? ",#000000" : "#000000";
    const struct {
        std::string colourList, reason;
    } cases[] = {
        {"", "no colours given"},
        {"   ", "no colours given"},
        {"bwx", "unknown colour preset \"bwx\" (presets: bw, gray4, gray16, bwr, bwy, bwry, acep7, spectra6)"},
        {"BW", "unknown colour preset \"BW\""},
        {"#12345g,#000000", "bad colour \"#12345g\": expected #rrggbb"},
        {"#fff,#000", "bad colour \"#fff\": expected #rrggbb"},
        {"#000000,,#ffffff", "bad colour \"\": expected #rrggbb"},
        {"#000000,#ffffff,", "bad colour \"\": expected #rrggbb"},
        {"#ffffff", "a palette needs at least two colours; \"#ffffff\" has one"},
        {"#1f1f1f=#000000", "a palette needs at least two colours"},
        {many, "more than 256 colours (257 given)"},
        {"#00000=#000000,#ffffff", "bad measured colour \"#00000\" in \"#00000=#000000\""},
        {"#000000=#00000g,#ffffff", "bad native colour \"#00000g\" in \"#000000=#00000g\""},
        {"#000000=#000000=#000000,#ffffff", "bad native colour \"#000000=#000000\""},
    };
    for (const auto& c : cases) {
        SDevicePalette p;
        // A count none of the lists would give, so finding 7 afterwards shows that the refusal
        // left the count alone.
        p.count = 7;
        tbd::SColourRefusal why;
        EXPECT_FALSE(tbd::ParseColourList(c.colourList.c_str(), p, why)) << c.colourList;
        // Looks for the expected words anywhere in the reason, so a case may give just the part
        // that matters to it.
        EXPECT_NE(std::string(why.reason).find(c.reason), std::string::npos) << c.colourList << ": " << why.reason;
        EXPECT_EQ(p.count, 7u) << c.colourList;
    }
}

TEST(ColourMatcher, EveryPresetAndSpaceGivesTheNearestColour) {
    const std::vector<SColour> colours = RandomColours(6000, 5);
    for (size_t i = 0; i < tbd::PalettePresetCount(); ++i) {
        SDevicePalette p;
        tbd::PaletteOfPreset(tbd::PalettePresetAt(i), p);
        for (const bool measured : {false, true}) {
            // Copies either half of the palette into a vector. For presets whose measured colours
            // equal the native ones, both passes check the same palette.
            const std::vector<SColour> palette(measured ? p.measured : p.native, (measured ? p.measured : p.native) + p.count);
            for (int s = 0; s < 3; ++s)
                ExpectNearestAsTried(palette, kSpaces[s], colours,
                                     std::string(tbd::PalettePresetAt(i).name) + (measured ? " measured " : " ") + kSpaceNames[s]);
        }
    }
}

TEST(ColourMatcher, RandomPalettesOfEverySizeAndACloseGrid) {
    // Runs from a single colour, which the matcher takes although a colour list must have two, up
    // to the full 256.
    for (size_t n : {1u, 2u, 3u, 9u, 40u, 256u}) {
        // Seeds the palette with 100 + n, from 101 to 356, so it never shares the seed 9 that
        // draws the colours looked up.
        const std::vector<SColour> palette = RandomColours(n, static_cast<uint32_t>(100 + n));
        for (int s = 0; s < 3; ++s)
            ExpectNearestAsTried(palette, kSpaces[s], RandomColours(n > 40 ? 3000 : 8000, 9),
                                 std::to_string(n) + " colours " + kSpaceNames[s]);
    }
    // Close colours and duplicates: ties go to the lower index.
    const std::vector<SColour> close = {{10, 10, 10}, {10, 10, 11}, {10, 10, 10}, {200, 30, 30}, {201, 30, 30}};
    std::vector<SColour> grid;
    // Steps of 5 give 52 values per channel and 140608 colours in all. The grid contains 10, 10,
    // 10 itself, where the duplicates tie at distance 0.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) grid.push_back(SColour{uint8_t(r), uint8_t(g), uint8_t(b)});
    ExpectNearestAsTried(close, EMatchSpace::Oklab, grid, "close colours");
    SDevicePalette acep7;
    tbd::PaletteOfPreset(*tbd::FindPalettePreset("acep7"), acep7);
    ExpectNearestAsTried(std::vector<SColour>(acep7.measured, acep7.measured + 7), EMatchSpace::Oklab, grid, "acep7 grid");
    tbd::CColourMatcher m;
    // The same matcher is started again for each palette and space below, so each start must
    // replace everything the one before it left.
    ASSERT_TRUE(m.Start(close.data(), 5, EMatchSpace::Srgb).ok());
    EXPECT_EQ(m.Nearest(10, 10, 10), 0);
    // Colours as far from green as from blue, in the spaces whose distances treat the channels
    // alike: the lower index, green, on every machine.
    const std::vector<SColour> primaries = {{0, 255, 0}, {0, 0, 255}};
    for (EMatchSpace space : {EMatchSpace::Srgb, EMatchSpace::Linear}) {
        ASSERT_TRUE(m.Start(primaries.data(), 2, space).ok());
        // Green and blue are equal in each colour tried, which makes the two distances equal. In
        // sRGB the differences are 22, 255 - v and v from green, and 22, v and 255 - v from blue.
        for (int v = 0; v < 256; v += 5) EXPECT_EQ(m.Nearest(22, uint8_t(v), uint8_t(v)), 0) << v;
    }
}

TEST(ColourMatcher, ThreadsSharingOneSearchGetTheSameAnswers) {
    // Every thread asks for the same colours at the same moment, so that they work out the
    // same cells at once.
    SDevicePalette p;
    tbd::PaletteOfPreset(*tbd::FindPalettePreset("acep7"), p);
    const std::vector<SColour> colours = RandomColours(20000, 77);
    tbd::CColourMatcher alone;
    ASSERT_TRUE(alone.Start(p.measured, p.count, EMatchSpace::Oklab).ok());
    std::vector<uint8_t> want;
    // A matcher used by one thread gives the answers that every thread must repeat in the same
    // order.
    for (SColour c : colours) want.push_back(alone.Nearest(c.r, c.g, c.b));
    for (int round = 0; round < 4; ++round) {
        // A new matcher for each round, so the threads meet cells that are not yet worked out and
        // not ones filled in by the round before.
        tbd::CColourMatcher shared;
        ASSERT_TRUE(shared.Start(p.measured, p.count, EMatchSpace::Oklab).ok());
        std::atomic<int> ready{0};
        // Sized before the threads start, and each thread appends only to its own entry. The
        // matcher and the counter are then all they share while running.
        std::vector<std::vector<uint8_t>> got(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < got.size(); ++t)
            threads.emplace_back([&, t] {
                // Each thread counts itself in and waits until all eight have done so. Without
                // this the first could finish its colours before the last had started. Yielding
                // lets the rest run where there are fewer than eight cores.
                ++ready;
                while (ready.load() < static_cast<int>(got.size())) std::this_thread::yield();
                for (SColour c : colours) got[t].push_back(shared.Nearest(c.r, c.g, c.b));
            });
        // The threads hold references to locals of this round, so all must be joined before the
        // results are read and those locals go away.
        for (auto& th : threads) th.join();
        for (size_t t = 0; t < got.size(); ++t) ASSERT_EQ(got[t], want) << "thread " << t << ", round " << round;
    }
}
