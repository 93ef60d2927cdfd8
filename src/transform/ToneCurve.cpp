#include "ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "KeptText.h"

namespace tbd {
namespace {
constexpr double kPi = 3.14159265358979323846;
double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

const char* Range(const char* what, double lo, double hi, const char* more = "") {
    return KeptText(std::string(what) + " from " + LimitText(lo) + " to " + LimitText(hi) + more);
}
}  // namespace

const char* CheckToneCurve(const SToneCurve& c) {
    // for callers of the stage itself: the engine checks its record by the option table
    if (!(c.brightness >= kMinPercent && c.brightness <= kMaxPercent)) return Range("brightness is a percentage", kMinPercent, kMaxPercent);
    if (!(c.contrast >= kMinPercent && c.contrast <= kMaxPercent)) return Range("contrast is a percentage", kMinPercent, kMaxPercent);
    if (!(c.gamma >= kMinGamma && c.gamma <= kMaxGamma)) return Range("gamma is", kMinGamma, kMaxGamma);
    if (!(c.dotGain >= kMinDotGain && c.dotGain <= kMaxDotGain)) return Range("the dot gain is a percentage", kMinDotGain, kMaxDotGain, " (of 50 % gray)");
    return nullptr;
}

double BrightnessContrast(double v, double brightness, double contrast) {
    if (brightness == 0 && contrast == 0) return v;
    const double slope = std::max(0.0, std::tan(kPi * (contrast / 100 + 1) / 4));
    const double intercept = brightness / 100 + (100 - brightness) / 200 * (1 - slope);
    return Clamp01(slope * v + intercept);
}

double Gamma(double v, double gamma) { return gamma == 1 ? v : std::pow(Clamp01(v), 1 / gamma); }

double DotGainCompensation(double v, double percent) {
    if (percent <= 0) return v;
    const double p = percent / 100, c = 1 - Clamp01(v);
    // the smaller root of 4p d^2 - (1 + 4p) d + c = 0, the one in 0..1
    const double b = 1 + 4 * p;
    const double d = (b - std::sqrt(b * b - 16 * p * c)) / (8 * p);
    return Clamp01(1 - d);
}

void BuildToneTable(const SToneCurve& curve, uint8_t table[256]) {
    for (int i = 0; i < 256; ++i) {
        double v = i / 255.0;
        v = BrightnessContrast(v, curve.brightness, curve.contrast);
        v = Gamma(v, curve.gamma);
        v = DotGainCompensation(v, curve.dotGain);
        table[i] = static_cast<uint8_t>(std::floor(v * 255 + 0.5));
    }
}

}  // namespace tbd
