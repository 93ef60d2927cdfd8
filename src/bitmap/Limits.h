// The size limits every picture is judged against before anything is allocated for it.
#pragma once

#include <cstdint>

namespace tbd {

// Neither width nor height may exceed this many pixels.
constexpr uint64_t kMaxDimension = 1u << 20;  // 1,048,576

// Width x height may not exceed this (16384 x 16384). Fuzzing builds lower it, so that each
// input stays small enough to run thousands of times a second under the sanitizers.
#ifdef TBD_FUZZ_MAX_PIXELS
constexpr uint64_t kMaxPixels = TBD_FUZZ_MAX_PIXELS;
#else
constexpr uint64_t kMaxPixels = 1ull << 28;  // 268,435,456
#endif

// Largest input accepted from a pipe or device, which has no size to judge beforehand.
constexpr uint64_t kMaxStreamBytes = uint64_t{1} << 31;

// The output's size fields are 32-bit; a picture whose output would not fit is refused.
constexpr uint64_t kMaxOutputFileSize = 0xFFFFFFFFull;

}  // namespace tbd
