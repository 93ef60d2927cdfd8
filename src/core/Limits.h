// The size limits every picture is judged against before anything is allocated for it.
#pragma once

#include <cstdint>

#include "Status.h"

namespace tbd {

// Neither width nor height may exceed this many pixels.
constexpr uint64_t kMaxDimension = 1u << 20;  // 1,048,576

// Width x height may not exceed this (16384 x 16384) unless the caller sets its own limit.
constexpr uint64_t kMaxPixels = 1ull << 28;  // 268,435,456

// The default pixel limit. Fuzzing builds lower it to TBD_FUZZ_MAX_PIXELS, so that each input
// stays small enough to run thousands of times a second under the sanitizers; the fuzz targets
// of the shipped limits set it back to kMaxPixels before their first input.
#ifdef TBD_FUZZ_MAX_PIXELS
extern uint64_t g_fuzzDefaultMaxPixels;
inline uint64_t DefaultMaxPixels() { return g_fuzzDefaultMaxPixels; }
#else
constexpr uint64_t DefaultMaxPixels() { return kMaxPixels; }
#endif

// Pictures that stream from reader to writer cost memory by their width only: the engine takes
// up to this many of them by default (fuzzing builds: their default limit), where the input's
// size backs them (an uncompressed file) or the rule for compressed data allows them. The
// module keeps kMaxPixels, and what a picture held whole costs is held to the memory budget.
constexpr uint64_t kMaxStreamedPixels = 1ull << 32;  // 4,294,967,296
#ifdef TBD_FUZZ_MAX_PIXELS
inline uint64_t DefaultStreamedPixels() { return g_fuzzDefaultMaxPixels; }
#else
constexpr uint64_t DefaultStreamedPixels() { return kMaxStreamedPixels; }
#endif

// A compressed picture may decode to at most max(kCompressedPixelsFloor, kPixelsPerStreamByte
// x its stream bytes) pixels, unless the caller sets its own limit: the best real compression
// stays far below 1024 pixels per byte, while a few bytes that declare a huge picture would
// otherwise cost gigabytes.
constexpr uint64_t kCompressedPixelsFloor = 1ull << 24;  // 16,777,216
constexpr uint64_t kPixelsPerStreamByte = 1024;

// Reading one input may take at most max(kMemoryFloor, kMemoryPerInputByte x its size) bytes
// (its plane of gray, the decoder's working memory, the format libraries' own), unless the
// caller sets its own pixel limit, which allows kMemoryPerAllowedPixel bytes for each pixel it
// allows: what a picture costs is then the caller's to choose. The floor reads every ordinary
// photograph; the rate keeps a small file that declares a huge picture from costing gigabytes
// before its data is found wanting.
constexpr uint64_t kMemoryFloor = uint64_t{256} << 20;  // 256 MiB
constexpr uint64_t kMemoryPerInputByte = 1024;
constexpr uint64_t kMemoryPerAllowedPixel = 16;

// A picture stored in several scans (progressive JPEG, in a file or inside a TIFF) may have
// its scans pass over at most max(kScanBlocksFloor, kScanBlocksPerByte x its size) 8 x 8
// blocks between them: each scan, even an empty one of a few bytes, costs a pass over the
// blocks of its components. The floor is 100 scans of a 4096 x 4096 gray picture (about
// 0.4 s); real pictures make a few passes over each block (libjpeg's progression: 6 for gray,
// about 8 of the luma blocks for colour), with data that grows with the blocks. A caller's own
// pixel limit allows 100 passes over each block it allows.
constexpr uint64_t kScanBlocksFloor = uint64_t{32} << 20;
constexpr uint64_t kScanBlocksPerByte = 128;

// Largest input accepted from a pipe or device, which has no size to judge beforehand.
constexpr uint64_t kMaxStreamBytes = uint64_t{1} << 31;

// The BMP output's size fields are 32-bit; a picture whose output would not fit is refused.
constexpr uint64_t kMaxOutputFileSize = 0xFFFFFFFFull;

struct SLimits {
    uint64_t maxPixels = DefaultMaxPixels();
    bool callerSet = false;  // a caller's own limit replaces the rule for compressed pictures

    // The default limits, or the caller's pixel limit when it is not 0.
    static SLimits WithMaxPixels(uint64_t pixels);
    // The engine's default limits for streamed pictures, or the caller's pixel limit.
    static SLimits Streamed(uint64_t pixels = 0);
};

// The most memory reading an input of `inputBytes` may take.
uint64_t MemoryBudget(const SLimits& limits, uint64_t inputBytes);

// The most 8 x 8 blocks the scans of a picture in an input of `inputBytes` may pass over.
uint64_t ScanBlocksAllowed(const SLimits& limits, uint64_t inputBytes);

// Judges `bytes` of memory for reading an input of `inputBytes` against the budget; `what`
// names what needs them ("the decoder's coefficients").
CStatus CheckMemory(const SLimits& limits, uint64_t inputBytes, uint64_t bytes, const char* what);

// Judges width x height against the limits. `streamBytes` is the size of a compressed
// picture's data, or null for an uncompressed one.
CStatus CheckPictureSize(const SLimits& limits, uint64_t width, uint64_t height, const uint64_t* streamBytes);


}  // namespace tbd
