// Tone curves: ranges, ImageMagick's own figures for brightness-contrast, and dot-gain
// compensation checked by printing it back through the dot-gain model it inverts. The full
// comparisons with ImageMagick and numpy are in tests/transform/test_tone_peers.py.
#include <gtest/gtest.h>

#include <cmath>

#include "ToneCurve.h"

using namespace tbd;

namespace {

TEST(ToneCurve, RefusesValuesOutOfRange) {
    struct {
        SToneCurve c;
        bool ok;
    } cases[] = {
        {{0, 0, 1, 0}, true},      {{100, -100, 100, 25}, true}, {{-100, 100, 0.01, 0}, true},
        {{101, 0, 1, 0}, false},   {{0, -101, 1, 0}, false},     {{0, 0, 0, 0}, false},
        {{0, 0, 101, 0}, false},   {{0, 0, 1, 26}, false},       {{0, 0, 1, -1}, false},
        {{0, 0, std::nan(""), 0}, false},
    };
    for (const auto& t : cases) EXPECT_EQ(CheckToneCurve(t.c) == nullptr, t.ok) << t.c.brightness << " " << t.c.gamma;
}

TEST(ToneCurve, BrightnessAndContrastAreImageMagicks) {
    // `convert ramp.pgm -brightness-contrast BxC` (ImageMagick 6.9.11) at 0, 51, 102, 153, 204, 255
    struct {
        double b, c;
        uint8_t expect[6];
    } cases[] = {
        {20, 0, {51, 102, 153, 204, 255, 255}},
        {0, 30, {0, 3, 86, 169, 252, 255}},
        {-25, 40, {0, 0, 0, 83, 183, 255}},
        {10, -50, {93, 114, 135, 156, 177, 198}},
    };
    for (const auto& t : cases) {
        SToneCurve c;
        c.brightness = t.b, c.contrast = t.c;
        uint8_t table[256];
        BuildToneTable(c, table);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(table[51 * i], t.expect[i]) << t.b << "x" << t.c << " at " << 51 * i;
    }
    uint8_t identity[256];
    BuildToneTable(SToneCurve{}, identity);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(identity[v], v);
}

TEST(ToneCurve, DotGainCompensationPrintsAsAsked) {
    for (double percent : {5.0, 20.0, 25.0}) {
        SToneCurve c;
        c.dotGain = percent;
        uint8_t table[256];
        BuildToneTable(c, table);
        const double p = percent / 100;
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[255], 255);
        for (int v = 0; v < 256; ++v) {
            // the coverage sent, spread by the printer, against the coverage asked for
            const double d = 1 - table[v] / 255.0;
            const double printed = d + 4 * p * d * (1 - d);
            EXPECT_NEAR(printed, 1 - v / 255.0, (1 + 4 * p) * 0.5 / 255 + 1e-9) << percent << " % at " << v;
            if (v > 0) EXPECT_GE(table[v], table[v - 1]);
        }
        EXPECT_GT(table[128], 128);  // mid-gray goes out lighter
    }
}

TEST(ToneCurve, GammaAboveOneLightensTheMidtones) {
    SToneCurve c;
    c.gamma = 2.2;
    uint8_t table[256];
    BuildToneTable(c, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    EXPECT_EQ(table[128], 186);  // 255 x (128 / 255) ^ (1 / 2.2) = 186.1, as `convert -gamma 2.2`
}

}  // namespace
