// sRGB-coded 8-bit samples to linear light and back, for the stages that average pixels
// (resampling), where averaging the coded values would darken fine detail and edges.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tbd {

// The linear light (0 to 1) of each 8-bit sRGB value, from the sRGB transfer function.
const float* SrgbToLinearTable();

// n linear-light values as 8-bit sRGB, clamped to 0..1 and rounded to the nearest code value
// exactly (as encoding in double precision and rounding would: the code whose interval holds
// the value).
void LinearToSrgb(const float* linear, uint8_t* out, size_t n);

// The same, written `step` bytes apart (one channel of interleaved pixels).
void LinearToSrgbStrided(const float* linear, uint8_t* out, size_t n, size_t step);

}  // namespace tbd
