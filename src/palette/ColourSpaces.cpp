/*
 * Turns 8-bit sRGB colours into points of the three matching spaces and converts between sRGB
 * codes and linear light. The table look-ups and MatchPointOf share one set of tables, built on
 * first use. An Oklab point goes from linear light through LmsOfLinear, a cube root and
 * LabOfRootLms before it is scaled and rounded to integers.
 */
#include "ColourSpaces.h"

#include <cmath>

namespace tbd {
namespace {

struct SLinearTables {
    uint16_t linear16[256];
    uint8_t srgb[65536];
    double linear[256];  // LinearOfEncoded(v / 255)
    SLinearTables() {
        for (int v = 0; v < 256; ++v) {
            linear[v] = LinearOfEncoded(v / 255.0);
            linear16[v] = static_cast<uint16_t>(std::floor(65535.0 * linear[v] + 0.5));
        }
        // Level v lies at or above the boundary between codes c and c + 1 for the first
        // srgb[v] boundaries.
        uint32_t code = 0;
        // The boundaries rise with the code, so one pass over v with a moving `next` fills the
        // table. The first lies at about 9.95, so levels 0 to 9 give code 0 and level 10 gives
        // code 1.
        double next = 65535.0 * LinearOfEncoded(0.5 / 255.0);
        for (uint32_t v = 0; v < 65536; ++v) {
            while (code < 255 && next <= v) {
                ++code;
                next = code < 255 ? 65535.0 * LinearOfEncoded((code + 0.5) / 255.0) : 0.0;
            }
            srgb[v] = static_cast<uint8_t>(code);
        }
    }
};

const SLinearTables& Tables() {
    static const SLinearTables tables;
    return tables;
}

}  // namespace

double LinearOfEncoded(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double EncodedOfLinear(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

const uint16_t* Linear16OfSrgb() { return Tables().linear16; }

const uint8_t* SrgbOfLinear16() { return Tables().srgb; }

void LmsOfLinear(const double rgb[3], double lms[3]) {
    lms[0] = 0.4122214708 * rgb[0] + 0.5363325363 * rgb[1] + 0.0514459929 * rgb[2];
    lms[1] = 0.2119034982 * rgb[0] + 0.6806995451 * rgb[1] + 0.1073969566 * rgb[2];
    lms[2] = 0.0883024619 * rgb[0] + 0.2817188376 * rgb[1] + 0.6299787005 * rgb[2];
}

void LabOfRootLms(const double q[3], double lab[3]) {
    lab[0] = 0.2104542553 * q[0] + 0.7936177850 * q[1] - 0.0040720468 * q[2];
    lab[1] = 1.9779984951 * q[0] - 2.4285922050 * q[1] + 0.4505937099 * q[2];
    lab[2] = 0.0259040371 * q[0] + 0.7827717662 * q[1] - 0.8086757660 * q[2];
}

SSpacePoint OklabOfLinear(double r, double g, double b) {
    const double rgb[3] = {r, g, b};
    double lms[3], root[3];
    LmsOfLinear(rgb, lms);
    for (int i = 0; i < 3; ++i) root[i] = std::cbrt(lms[i]);
    SSpacePoint p;
    LabOfRootLms(root, p.c);
    return p;
}

// Linear points reach 2^30, so a squared distance is at most 3 x 2^60 and fits in int64_t;
// doubling that scale would allow 3 x 2^62, which overflows.
int64_t MatchScale(EMatchSpace space) {
    switch (space) {
        case EMatchSpace::Oklab: return int64_t{1} << 28;
        case EMatchSpace::Linear: return int64_t{1} << 30;
        case EMatchSpace::Srgb: break;
    }
    return 255;
}

SMatchPoint MatchPointOf(EMatchSpace space, uint8_t r, uint8_t g, uint8_t b) {
    const double* lin = Tables().linear;
    const double scale = static_cast<double>(MatchScale(space));
    // Oklab's a and b can be negative; floor(x + 0.5) rounds halves upwards on both sides of zero,
    // so -2.5 becomes -2.
    auto steps = [scale](double v) { return static_cast<int64_t>(std::floor(v * scale + 0.5)); };
    switch (space) {
        case EMatchSpace::Oklab: {
            const SSpacePoint p = OklabOfLinear(lin[r], lin[g], lin[b]);
            return SMatchPoint{{steps(p.c[0]), steps(p.c[1]), steps(p.c[2])}};
        }
        case EMatchSpace::Linear: return SMatchPoint{{steps(lin[r]), steps(lin[g]), steps(lin[b])}};
        case EMatchSpace::Srgb: break;
    }
    return SMatchPoint{{r, g, b}};
}

}  // namespace tbd
