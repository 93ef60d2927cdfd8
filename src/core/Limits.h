// The size limits every picture is judged against before anything is allocated for it.
#pragma once

#include <cstdint>

#include "Status.h"

namespace tbd {

// Neither width nor height may exceed this many pixels.
constexpr uint64_t kMaxDimension = 1u << 20;  // 1,048,576

// Width x height may not exceed this (16384 x 16384) unless the caller sets its own limit.
// Fuzzing builds lower it, so that each input stays small enough to run thousands of times a
// second under the sanitizers.
// Pictures that stream from reader to writer cost memory by their width only, and the engine
// takes up to kMaxStreamedPixels of them by default; the module, and a picture that must be
// held whole (an interlaced PNG, a progressive JPEG), keep kMaxPixels.
#ifdef TBD_FUZZ_MAX_PIXELS
constexpr uint64_t kMaxPixels = TBD_FUZZ_MAX_PIXELS;
constexpr uint64_t kMaxStreamedPixels = TBD_FUZZ_MAX_PIXELS;
#else
constexpr uint64_t kMaxPixels = 1ull << 28;          // 268,435,456
constexpr uint64_t kMaxStreamedPixels = 1ull << 32;  // 4,294,967,296
#endif

// A compressed picture may decode to at most max(kCompressedPixelsFloor, kPixelsPerStreamByte
// x its stream bytes) pixels, unless the caller sets its own limit: the best real compression
// stays far below 1024 pixels per byte, while a few bytes that declare a huge picture would
// otherwise cost gigabytes.
constexpr uint64_t kCompressedPixelsFloor = 1ull << 24;  // 16,777,216
constexpr uint64_t kPixelsPerStreamByte = 1024;

// Largest input accepted from a pipe or device, which has no size to judge beforehand.
constexpr uint64_t kMaxStreamBytes = uint64_t{1} << 31;

// The BMP output's size fields are 32-bit; a picture whose output would not fit is refused.
constexpr uint64_t kMaxOutputFileSize = 0xFFFFFFFFull;

struct SLimits {
    uint64_t maxPixels = kMaxPixels;
    bool callerSet = false;  // a caller's own limit replaces the rule for compressed pictures

    // The default limits, or the caller's pixel limit when it is not 0.
    static SLimits WithMaxPixels(uint64_t pixels);
    // The engine's default limits for streamed pictures, or the caller's pixel limit.
    static SLimits Streamed(uint64_t pixels = 0);
};

// Judges width x height against the limits. `streamBytes` is the size of a compressed
// picture's data, or null for an uncompressed one.
CStatus CheckPictureSize(const SLimits& limits, uint64_t width, uint64_t height, const uint64_t* streamBytes);

// The same for a picture that is held whole in memory: at most kMaxPixels unless the caller
// set the limit.
CStatus CheckWholePicture(const SLimits& limits, uint64_t width, uint64_t height, const uint64_t* streamBytes);

}  // namespace tbd
