// The colour spaces of the palette components from their definitions, for the tests: sRGB
// decoded by its transfer function, Oklab by its two matrices around a cube root; points in
// whole steps (sRGB values, linear light x 2^30, Oklab x 2^28, rounded), so that distances are
// exact integers.
#pragma once

#include <cmath>
#include <cstdint>

#include "ColourSpaces.h"

namespace testsupport {

inline double Decoded(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

struct SPoint {
    int64_t v[3];
};

inline int64_t Steps(double v, int bits) { return static_cast<int64_t>(std::floor(std::ldexp(v, bits) + 0.5)); }

inline SPoint PointOf(tbd::EMatchSpace space, int r8, int g8, int b8) {
    const double r = Decoded(r8 / 255.0), g = Decoded(g8 / 255.0), b = Decoded(b8 / 255.0);
    if (space == tbd::EMatchSpace::Srgb) return {{r8, g8, b8}};
    if (space == tbd::EMatchSpace::Linear) return {{Steps(r, 30), Steps(g, 30), Steps(b, 30)}};
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {{Steps(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s, 28),
             Steps(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s, 28),
             Steps(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s, 28)}};
}

inline int64_t Distance(const SPoint& a, const SPoint& b) {
    int64_t d = 0;
    for (int i = 0; i < 3; ++i) d += (a.v[i] - b.v[i]) * (a.v[i] - b.v[i]);
    return d;
}

}  // namespace testsupport
