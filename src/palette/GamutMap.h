// Moving colours into what a palette's inks can mix: the convex hull of their measured colours
// in linear light. Dithering can only ever reproduce a colour inside that hull; a colour outside
// leaves an error that no choice of ink pays back, so it piles up and leaks as halos and casts.
//
// The move keeps lightness and hue as far as the hull allows: in Oklab, a colour outside goes
// along the straight line toward the inks' own neutral at its lightness (the point of the line
// from the darkest ink to the lightest with the same Oklab L) until it reaches the hull; a
// lightness beyond the inks' range goes toward the darkest or lightest ink. That point is mixed
// with the hull's point nearest in linear light (GamutMap.cpp says how much and why). A flat or
// degenerate hull (two colours, all grays, duplicates) is first projected onto its plane, line
// or point.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ColourSpaces.h"
#include "Palette.h"

namespace tbd {

enum class EGamut { Map, Clip };  // BMPDITHER_GAMUT_*

struct SLinearColour {
    double c[3];
};

// The hull itself, exact, in doubles: built once per palette.
class CInkHull {
public:
    void Build(const SColour* measured, uint32_t count);
    // The colour moved into the hull (a colour inside stays as it is).
    SLinearColour Map(SLinearColour linear) const;
    bool Inside(const SLinearColour& p) const;  // within the span too, for a flat hull
    unsigned Dimension() const { return m_dimension; }

private:
    SLinearColour Project(SLinearColour p) const;  // onto the hull's affine span
    SLinearColour Anchor(double lightness) const;  // the inks' neutral at an Oklab lightness
    // From the inks' neutral at that lightness toward `onto` (in Oklab), as far as the hull goes.
    SLinearColour Clip(const SLinearColour& onto, double lightness) const;
    // The point of the hull nearest in linear light.
    SLinearColour Nearest(const SLinearColour& t) const;

    struct SPlane {
        double n[3], d;  // n . x <= d inside
    };
    std::vector<SPlane> m_planes;
    struct SFace {
        SLinearColour a, b, c;  // a triangle of the surface; a segment (c = b) of a flat hull's rim
    };
    std::vector<SFace> m_faces;
    std::vector<double> m_lightness;  // Oklab L along the line from the darkest ink to the lightest
    SLinearColour m_origin{}, m_axis{}, m_normal{};  // the span: origin + axis, + the plane's normal
    SLinearColour m_dark{}, m_light{};
    unsigned m_dimension = 0;
};

// The hull as a table for the halftoning: 33^3 points of the sRGB cube, 8 values apart,
// interpolated (trilinear, in sRGB values) between them; cells whose corners are all inside
// give the colour back exactly.
class CGamutTable {
public:
    void Build(const SColour* measured, uint32_t count);
    // Linear light in 1/65535 of an 8-bit sRGB colour, moved into the inks.
    void Linear16(uint8_t r, uint8_t g, uint8_t b, int32_t out[3]) const {
        const uint32_t cell = ((uint32_t{r} >> 3) * 32 + (g >> 3)) * 32 + (b >> 3);
        if (whole || (m_inside[cell / 64] >> (cell % 64) & 1) != 0) {
            out[0] = m_linear16[r];
            out[1] = m_linear16[g];
            out[2] = m_linear16[b];
            return;
        }
        // (Cells with every corner inside would interpolate to the colour itself too: the
        // places are a linear ramp, the last one at 256.)
        //
        // Trilinear, one axis at a time, on all three channels at once, each step (8 - f) x + f y
        // as 8 x + f (y - x): a lane may go below 0 on the way, but the word is a sum of lanes
        // times powers of 2^kLane, and adding, subtracting and multiplying by a whole number
        // keep it so (modulo 2^64). The end is the weighted sum of the eight corners, and that
        // is whole and at most 4096 x 512 less a little in every lane (a cell's lower corner is
        // at most 255 x 16), so the lanes come apart exactly.
        const uint64_t fr = r & 7, fg = g & 7, fb = b & 7;
        const size_t first = ((size_t{r} >> 3) * kNodes + (g >> 3)) * kNodes + (b >> 3);
        const std::atomic<uint64_t>* corner = &m_nodes[first];
        auto at = [corner](size_t c) { return corner[c].load(std::memory_order_relaxed); };
        const uint64_t n0 = at(0), n1 = at(1), n2 = at(kG), n3 = at(kG + 1), n4 = at(kR), n5 = at(kR + 1), n6 = at(kR + kG),
                       n7 = at(kR + kG + 1);
        if (((n0 | n1 | n2 | n3 | n4 | n5 | n6 | n7) & kUnknownNode) != 0) {
            Move(first);
            return Linear16(r, g, b, out);
        }
        auto mix = [](uint64_t x, uint64_t y, uint64_t f) { return 8 * x + f * (y - x); };
        const uint64_t g0 = mix(mix(n0, n1, fb), mix(n2, n3, fb), fg);
        const uint64_t g1 = mix(mix(n4, n5, fb), mix(n6, n7, fb), fg);
        // sRGB value x 16 (the sum is 512 times that; with the half added for the rounding a
        // lane is still below 2^21, at most 64 (7 x 4096 + 4080) + 256), then its light
        const uint64_t sum = mix(g0, g1, fr) + kHalves;
        for (unsigned c = 0; c < 3; ++c) out[c] = m_light[static_cast<size_t>(sum >> (kLane * c + 9) & 4095)];
    }
    // Per channel, the least and most linear light (1/65535) of the inks: what the carried
    // error may reach.
    int32_t low[3] = {0, 0, 0}, high[3] = {65535, 65535, 65535};
    // Every colour of the cube is inside (a palette that spans it): the table is not needed.
    bool whole = true;

private:
    static constexpr uint32_t kNodes = 33;
    static constexpr size_t kR = size_t{kNodes} * kNodes, kG = kNodes;
    static constexpr size_t kCorners[8] = {0, 1, kG, kG + 1, kR, kR + 1, kR + kG, kR + kG + 1};  // a cell's, from its first
    const uint16_t* m_linear16 = Linear16OfSrgb();
    // kNodes^3, the channels in lanes of kLane bits: the node's place plus its move, sRGB value x 16
    static constexpr unsigned kLane = 21;
    static constexpr uint64_t kHalves = (uint64_t{256} << (2 * kLane)) | (uint64_t{256} << kLane) | 256;
    static constexpr uint64_t kUnknownNode = uint64_t{1} << 63;  // a node outside, not moved yet
    uint64_t Moved(size_t node) const;
    // The corners of the cell from node `first` that are not moved yet, moved.
    void Move(size_t first) const;
    CInkHull m_hull;
    std::unique_ptr<std::atomic<uint64_t>[]> m_nodes;
    std::vector<uint64_t> m_inside;  // 32^3 bits: the cell's corners are all inside
    std::vector<uint16_t> m_light;     // per sRGB value x 16 (0 to 4096): its light, linear between whole values
};

// The palette's darkest and lightest entries (by measured luminance; the lower index of equals):
// where pure black and pure white go.
uint8_t DarkestEntry(const SDevicePalette& palette);
uint8_t LightestEntry(const SDevicePalette& palette);

}  // namespace tbd
