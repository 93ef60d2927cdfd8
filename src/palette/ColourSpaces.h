// The colour spaces of palette work. Pixels and palette colours are 8-bit sRGB; error
// diffusion runs in linear light held in 1/65535 steps; the nearest colour is chosen in one
// of three spaces, by squared Euclidean distance (of the points below):
//   oklab:  Oklab (L, a, b) of the colour's linear light (the default: distances there follow
//           what the eye sees);
//   linear: linear-light red, green and blue from 0 to 1;
//   srgb:   the sRGB values / 255.
#pragma once

#include <cstdint>

namespace tbd {

enum class EMatchSpace { Oklab, Linear, Srgb };

// The sRGB transfer function and its inverse, on 0 to 1.
double LinearOfEncoded(double encoded);
double EncodedOfLinear(double linear);

// round(65535 x linear light) of each 8-bit sRGB value (256 entries).
const uint16_t* Linear16OfSrgb();
// The 8-bit sRGB value nearest (as encoded values) to each linear level v / 65535: the
// number of c in 0..254 with 65535 x LinearOfEncoded((c + 0.5) / 255) <= v (65536 entries).
const uint8_t* SrgbOfLinear16();

// Where a colour lies in a space, as integers: sRGB values as they are, linear light times
// 2^30 and Oklab times 2^28, rounded. Squared distances are then exact, so colours at the same
// distance (a gray between two primaries, say) tie on every machine, and the lower index wins.
struct SMatchPoint {
    int64_t c[3];
};

// How many steps of a point make 1 of the space (255 for sRGB).
int64_t MatchScale(EMatchSpace space);

// Where an 8-bit sRGB colour lies in the space.
SMatchPoint MatchPointOf(EMatchSpace space, uint8_t r, uint8_t g, uint8_t b);

inline int64_t SquaredDistance(const SMatchPoint& p, const SMatchPoint& q) {
    const int64_t d0 = p.c[0] - q.c[0], d1 = p.c[1] - q.c[1], d2 = p.c[2] - q.c[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// A point of a space in its own units (0 to 1 for sRGB and linear light), for bounds.
struct SSpacePoint {
    double c[3];
};

// Oklab of linear light, and the two steps it is made of (for bounds on boxes of colours):
// the cone responses LMS (a matrix with positive entries, so increasing in each channel),
// and Lab of their cube roots (a matrix).
SSpacePoint OklabOfLinear(double r, double g, double b);
void LmsOfLinear(const double rgb[3], double lms[3]);
void LabOfRootLms(const double root[3], double lab[3]);

}  // namespace tbd
