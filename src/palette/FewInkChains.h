// The chains of a palette's ordered plans, for palettes of up to 8 colours matched in a space
// whose channels are apart (linear light, sRGB): each step tries every colour, eight chains
// side by side in single precision, with no search tables to wait on, and tells apart
// exactly, in the space's integer steps, colours too close to call that way. The answers are
// those of CColourMatcher: the nearest colour, the lowest index among equals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ColourSpaces.h"
#include "Palette.h"

namespace tbd {

class CFewInkChains {
public:
    static constexpr uint32_t kInks = 8, kChains = 8;
    // False where the palette or space is not one of these (or memory is short); `measured` is each colour's
    // linear light (1/65535 steps), what a step's error subtracts.
    bool Start(const SDevicePalette& palette, EMatchSpace space, const int32_t (*measured)[3]);

    struct SChains {
        int32_t goal[3][kChains];  // linear light per channel and chain, error 0 at first
        int32_t low[3], high[3];   // a = goal + error is clamped to these
        size_t count;              // chains in use
        uint32_t* times[kChains];  // per chain, how often each colour was chosen; null: none
    };
    // `steps` steps of each chain.
    void Run(SChains& chains, uint32_t steps) const;

private:
    uint8_t Exact(const uint8_t a[3]) const;  // by 8-bit sRGB values

    uint32_t m_count = 0;
    float m_point[256] = {};       // a channel's place in the space, per 8-bit value
    // and per linear light value, through its 8-bit value: one lookup a channel and step
    std::unique_ptr<float[]> m_pointOfLinear;
    float m_ink[3][kInks] = {};    // each colour's, beyond reach where there is none
    int64_t m_exactPoint[256] = {};
    int64_t m_exactInk[kInks][3] = {};
    int32_t m_measured[kInks][3] = {};
};

}  // namespace tbd
