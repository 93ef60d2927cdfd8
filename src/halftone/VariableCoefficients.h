// Error diffusion whose weights (and threshold modulation) follow the tone being rendered:
// three neighbours, the next pixel along the row, the one below and behind it, and the one
// below, each tone with its own shares, chosen so that flat tones come out as even, patternless
// dots (variable-coefficient error diffusion).
#pragma once

#include <cstdint>

namespace tbd {

// The shares of the three neighbours in 1/kVariableDivisor, adding up to it.
inline constexpr uint32_t kVariableDivisor = 256;

struct SVariableWeights {
    uint16_t right, downBehind, down;
};

// One method's tables, by tone index 0..127 (a tone t of 0..255 within the two levels around
// it reads index min(t, 255 - t): the tables are symmetric about mid-tone).
struct SVariableDiffusion {
    SVariableWeights weights[128];
    // The threshold modulation's strength in percent of half a level step (0: none): the level
    // is chosen for v + m with m spread over +-strength/2 of half a step by the blue-noise map.
    uint8_t modulation[128];
};

// Ostromoukhov's weights (SIGGRAPH 2001), no modulation.
extern const SVariableDiffusion kOstromoukhovDiffusion;
// Zhou and Fang's weights and modulation strengths (SIGGRAPH 2003), both interpolated linearly
// between the key tones they published.
extern const SVariableDiffusion kZhouFangDiffusion;

}  // namespace tbd
