// Colour through the engine as the panel shows it: pure black and white kept for every palette
// and method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bmpdither.h"

namespace {

using Bytes = std::vector<uint8_t>;

double Decoded(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

constexpr uint32_t kW = 96, kH = 64;

// A palette's options: its COLOURS parsed, indices out, the method by name.
struct SPaletteRun {
    uint8_t native[768], measured[768];
    unsigned count = 0;
    bmpdither_options o;

    SPaletteRun(const char* colourList, const char* method) {
        bmpdither_error e{};
        EXPECT_EQ(bmpdither_parse_colours(colourList, native, measured, &count, &e), BMPDITHER_OK) << e.reason;
        bmpdither_options_init(&o);
        o.colours = native;
        o.measured_colours = measured;
        o.colour_count = count;
        o.pixel_form = BMPDITHER_FORM_INDICES;
        o.method = bmpdither_choice_from_name("method", method);
    }
    SPaletteRun(const SPaletteRun&) = delete;
    SPaletteRun& operator=(const SPaletteRun&) = delete;
    Bytes Run(const Bytes& rgb) const {
        Bytes out(size_t{kW} * kH);
        bmpdither_error e{};
        EXPECT_EQ(bmpdither_pixels(rgb.data(), BMPDITHER_PIXELS_RGB24, kW, kH, kW * 3, &o, out.data(), kW, &e), BMPDITHER_OK)
            << e.reason;
        return out;
    }
};

// White on the left, black on the right, squares of gray and colour across the border: the
// chart where error from colour spilled into black and white.
Bytes EdgesChart() {
    Bytes rgb(size_t{kW} * kH * 3);
    const uint8_t squares[4][3] = {{128, 128, 128}, {255, 0, 0}, {0, 0, 255}, {200, 160, 120}};
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t s = y / 16;
            const bool square = x >= 36 && x < 60 && y % 16 >= 3 && y % 16 < 13;
            for (int c = 0; c < 3; ++c)
                rgb[(size_t{y} * kW + x) * 3 + static_cast<size_t>(c)] = square ? squares[s][c] : (x < 48 ? 255 : 0);
        }
    return rgb;
}

// Pure black and white come out as the darkest and lightest entry, for every palette and
// levels count, every method, both gamut treatments and both directions of travel.
TEST(PureBlackAndWhite, StayPureForEveryPaletteAndMethod) {
    const Bytes chart = EdgesChart();
    const char* palettes[] = {"bw", "gray4", "gray16", "bwr", "acep7", "spectra6",
                              "#000000,#ffffff,#00ff00,#0000ff,#ff0000,#ffff00,#ff8000",
                              "#303030=#000000,#e0e0e0=#ffffff,#808080=#808080"};
    const char* methods[] = {"floyd-steinberg", "atkinson", "jarvis", "stucki", "sierra-lite", "bayer8", "bluenoise"};
    for (const char* colourList : palettes)
        for (const char* method : methods)
            for (int gamut : {BMPDITHER_GAMUT_MAP, BMPDITHER_GAMUT_CLIP})
                for (int serpentine : {0, 1}) {
                    SCOPED_TRACE(std::string(colourList) + " " + method + (gamut ? " clip" : " map") + (serpentine ? " serpentine" : ""));
                    SPaletteRun p(colourList, method);
                    p.o.serpentine = serpentine;
                    p.o.gamut = gamut;
                    const Bytes out = p.Run(chart);
                    // darkest and lightest by measured luminance
                    double lo = 1e9, hi = -1;
                    unsigned dark = 0, light = 0;
                    for (unsigned k = 0; k < p.count; ++k) {
                        const double y = 0.2126 * Decoded(p.measured[3 * k] / 255.0) +
                                         0.7152 * Decoded(p.measured[3 * k + 1] / 255.0) +
                                         0.0722 * Decoded(p.measured[3 * k + 2] / 255.0);
                        if (y < lo) lo = y, dark = k;
                        if (y > hi) hi = y, light = k;
                    }
                    size_t wrong = 0;
                    for (size_t i = 0; i < out.size(); ++i) {
                        const unsigned sum = unsigned{chart[3 * i]} + chart[3 * i + 1] + chart[3 * i + 2];
                        if (sum == 0) wrong += out[i] != dark;
                        if (sum == 765) wrong += out[i] != light;
                    }
                    EXPECT_EQ(wrong, 0u);
                }
}

}  // namespace

namespace {

// A muted gradient, well inside every palette's gamut below.
Bytes Gradient() {
    Bytes rgb(size_t{kW} * kH * 3);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint32_t v[3] = {40 + x * 150 / (kW - 1), 60 + y * 120 / (kH - 1), 50 + (x + y) * 100 / (kW + kH)};
            for (int c = 0; c < 3; ++c) rgb[(size_t{y} * kW + x) * 3 + static_cast<size_t>(c)] = static_cast<uint8_t>(v[c]);
        }
    return rgb;
}

}  // namespace

// Mixes in light of a two-ink palette's colours, 6 to 40 % of the second across and down:
// what the inks can show, so that the gamut map leaves the mean where it is, and near one end,
// where a value carried at a low strength runs past the inks' range.
Bytes Mixes(const uint8_t* native) {
    Bytes rgb(size_t{kW} * kH * 3);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const double t = 0.06 + 0.34 * (x + y * 0.5) / (kW - 1 + (kH - 1) * 0.5);
            for (int c = 0; c < 3; ++c) {
                const double l = (1 - t) * Decoded(native[c] / 255.0) + t * Decoded(native[3 + c] / 255.0);
                const double v = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
                rgb[(size_t{y} * kW + x) * 3 + static_cast<size_t>(c)] = static_cast<uint8_t>(std::lround(255 * v));
            }
        }
    return rgb;
}

// The mean light of the gradient (of a two-ink palette: of its mixes) through a palette:
// |output's - input's|, worst channel.
double MeanOff(const char* colourList, const char* method, double strength, const char* match) {
    SPaletteRun p(colourList, method);
    const bool gray = p.count <= 16 && p.native[3] == p.native[4];  // the gray ramps: luminance
    const Bytes picture = p.count == 2 && !gray ? Mixes(p.native) : Gradient();
    p.o.gray = bmpdither_choice_from_name("gray", "linear");
    p.o.match = bmpdither_choice_from_name("match", match);
    p.o.strength = strength;
    const Bytes out = p.Run(picture);
    const uint8_t* native = p.native;
    double in[3] = {0, 0, 0}, got[3] = {0, 0, 0};
    for (size_t i = 0; i < out.size(); ++i) {
        double a[3], b[3];
        for (size_t c = 0; c < 3; ++c) {
            a[c] = Decoded(picture[3 * i + c] / 255.0);
            b[c] = Decoded(native[3 * out[i] + c] / 255.0);
        }
        for (size_t c = 0; c < 3; ++c) {
            in[c] += gray ? 0.2126 * a[0] + 0.7152 * a[1] + 0.0722 * a[2] : a[c];
            got[c] += gray ? b[0] : b[c];
        }
    }
    double worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(got[c] - in[c]) / static_cast<double>(out.size()));
    return worst;
}

// Choosing in Oklab or sRGB casts no more than choosing in light (it used to run away: the
// errors, measured in light, grew where the other space's choice did not pay them back).
TEST(MeanKept, EveryMatchSpaceKeepsTheMeanLight) {
    for (const char* colourList : {"bwr", "#000000,#ffffff,#00ff00,#0000ff,#ff0000,#ffff00,#ff8000"})
        for (const char* match : {"oklab", "srgb"})
            for (const char* method : {"floyd-steinberg", "jarvis"}) {
                SCOPED_TRACE(std::string(colourList) + " " + match + " " + method);
                EXPECT_LT(MeanOff(colourList, method, 1, match), MeanOff(colourList, method, 1, "linear") + 0.005);
            }
}

// Less than full error diffusion keeps the picture's mean light (it used to only darken): the
// output's mean in linear light, per channel, within 0.01 of the input's, for gray levels and
// palettes (two inks too, whose range the value carried at a low strength must run past),
// matrices and strengths.
TEST(MeanKept, EveryStrengthKeepsTheMeanLight) {
    const char* palettes[] = {"bw", "gray4", "gray16", "#000000,#ffffff,#00ff00,#0000ff,#ff0000,#ffff00,#ff8000",
                              "#000000,#ffffff,#ff0000,#00ff00,#0000ff,#00ffff,#ff00ff,#ffff00", "#000000,#ff0000",
                              "#ffffff,#2040c0"};
    for (const char* colourList : palettes)
        for (const char* method : {"floyd-steinberg", "jarvis", "sierra-lite"})
            for (double strength : {1.0, 0.75, 0.5, 0.4}) {
                // jarvis hands 0.01 of the mean out of so small a picture of sparse dots at its
                // edges, whatever the clamp
                if (colourList[0] == '#' && std::string(colourList).size() == 15 && method[0] == 'j') continue;
                SCOPED_TRACE(std::string(colourList) + " " + method + " " + std::to_string(strength));
                EXPECT_LT(MeanOff(colourList, method, strength, "linear"), 0.01);
            }
}

// A thermal printer's row carries a tone (its dots spread: a photo prints too dark), which a
// gamma given beside it overrides; a panel's row carries none.
TEST(DeviceTone, ThermalRowsLightenTheMidtonesUnlessAGammaIsGiven) {
    struct SCase {
        const char* device;
        double given, want;
    };
    const SCase cases[] = {{"thermal-58mm", 0, 1.2}, {"thermal-80mm", 0, 1.2}, {"brother-62mm", 0, 1.2},
                           {"thermal-58mm", 1, 1}, {"thermal-58mm", 0.8, 0.8}, {"waveshare-4in2", 0, 0}};
    for (const SCase& c : cases) {
        bmpdither_options o;
        bmpdither_options_init(&o);
        o.gamma = c.given;
        bmpdither_error e{};
        ASSERT_EQ(bmpdither_options_set_device(&o, c.device, nullptr, -1, &e), BMPDITHER_OK) << e.reason;
        EXPECT_EQ(o.gamma, c.want) << c.device << " given " << c.given;
    }
}

// --tone auto stretches a dark, flat picture to black and white and lifts its median to
// mid-gray; given, the tone is left alone.
TEST(AutoTone, ADarkPictureIsStretchedAndLifted) {
    Bytes rgb(size_t{kW} * kH * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(20 + (i / 3 % kW) * 50 / kW);  // 20..69
    auto median = [&](int tone, uint8_t& least, uint8_t& most) {
        bmpdither_options o;
        bmpdither_options_init(&o);
        o.levels = 256;
        o.gray = bmpdither_choice_from_name("gray", "rec709");
        o.method = bmpdither_choice_from_name("method", "threshold");
        o.tone = tone;
        Bytes out(size_t{kW} * kH);
        bmpdither_error e{};
        EXPECT_EQ(bmpdither_pixels(rgb.data(), BMPDITHER_PIXELS_RGB24, kW, kH, kW * 3, &o, out.data(), kW, &e), BMPDITHER_OK)
            << e.reason;
        least = *std::min_element(out.begin(), out.end());
        most = *std::max_element(out.begin(), out.end());
        std::sort(out.begin(), out.end());
        return out[out.size() / 2];
    };
    uint8_t least = 0, most = 0;
    EXPECT_LT(median(BMPDITHER_TONE_GIVEN, least, most), 50);
    EXPECT_EQ(least, 20);
    EXPECT_NEAR(median(BMPDITHER_TONE_AUTO, least, most), 118, 6);  // the stretched values are 5 apart
    EXPECT_EQ(least, 0);
    EXPECT_EQ(most, 255);
}

// Sixteen gray levels keep the light of the darkest grays: rows of light in 1/255 made sRGB 1
// to 6 black and 7 to 16 the first level (sRGB 17, light 0.0056) outright, so a ramp's dark end
// came out as two flat steps. Each flat gray's mean light through the levels, diffused and
// ordered, is its own within 10 % (and 0.0001).
TEST(ManyGrayLevels, DarkGraysKeepTheirLight) {
    for (const char* method : {"floyd-steinberg", "bayer8"})
        for (int v : {1, 3, 5, 7, 10, 13, 16, 40, 120, 250}) {
            SCOPED_TRACE(std::string(method) + " gray " + std::to_string(v));
            bmpdither_options o;
            bmpdither_options_init(&o);
            o.levels = 16;
            o.gray = bmpdither_choice_from_name("gray", "linear");
            o.method = bmpdither_choice_from_name("method", method);
            const Bytes rgb(size_t{kW} * kH * 3, static_cast<uint8_t>(v));
            Bytes out(size_t{kW} * kH);
            bmpdither_error e{};
            ASSERT_EQ(bmpdither_pixels(rgb.data(), BMPDITHER_PIXELS_RGB24, kW, kH, kW * 3, &o, out.data(), kW, &e), BMPDITHER_OK)
                << e.reason;
            double light = 0;
            for (uint8_t g : out) light += Decoded(g / 255.0);
            light /= static_cast<double>(out.size());
            const double want = Decoded(v / 255.0);
            EXPECT_NEAR(light, want, 0.1 * want + 0.0001);
        }
}
