// Tone curves: every sample value (gray, or each of red, green and blue) mapped through one
// table of 256 entries, made from these definitions on values v in 0..1 (1 white), in this
// order, then rounded to 8 bits:
//
//   brightness B and contrast C, in percent (-100 to 100), as ImageMagick's
//     -brightness-contrast BxC:  slope = max(0, tan(pi (C / 100 + 1) / 4)),
//     v' = slope v + B / 100 + (100 - B) / 200 x (1 - slope), clamped to 0..1;
//   gamma G (0.01 to 100), as ImageMagick's -gamma: v' = v ^ (1 / G), so G > 1 lightens the
//     midtones;
//   dot gain P percent (0 to 25): compensation of a device whose dots spread by P points at
//     50 % gray along the parabolic curve of tone value increase, printed = d + 4 (P / 100)
//     d (1 - d) for ink coverage d = 1 - v; the table gives the coverage that prints as the
//     coverage asked for, so 50 % gray goes out lighter and black and white stay. (Past 25 %
//     the parabola would print solid before full coverage, which no device does.)
#pragma once

#include <cstdint>

namespace tbd {

// The ranges of the definitions above.
constexpr double kMinPercent = -100, kMaxPercent = 100;  // brightness and contrast
constexpr double kMinGamma = 0.01, kMaxGamma = 100;
constexpr double kMinDotGain = 0, kMaxDotGain = 25;  // percent at 50 % gray

struct SToneCurve {
    double brightness = 0;  // percent
    double contrast = 0;    // percent
    double gamma = 1;
    double dotGain = 0;     // percent at 50 % gray

    bool Identity() const { return brightness == 0 && contrast == 0 && gamma == 1 && dotGain == 0; }
};

// Null, or the reason a value is out of its range.
const char* CheckToneCurve(const SToneCurve& curve);

// The definitions above, one value at a time (0..1 in and out).
double BrightnessContrast(double v, double brightness, double contrast);
double Gamma(double v, double gamma);
double DotGainCompensation(double v, double percent);

// The curve as a table: table[v] = round(255 x curve(v / 255)).
void BuildToneTable(const SToneCurve& curve, uint8_t table[256]);

}  // namespace tbd
