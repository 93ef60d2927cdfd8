#include "Limits.h"

#include <cstdio>

namespace tbd {

#ifdef TBD_FUZZ_MAX_PIXELS
uint64_t g_fuzzDefaultMaxPixels = TBD_FUZZ_MAX_PIXELS;
#endif

SLimits SLimits::WithMaxPixels(uint64_t pixels) {
    SLimits l;
    if (pixels != 0) {
        l.maxPixels = pixels;
        l.callerSet = true;
    }
    return l;
}

uint64_t MemoryBudget(const SLimits& limits, uint64_t inputBytes) {
    // both products stay far below 2^64: input sizes are below 2^54, pixel limits are checked
    const uint64_t perByte = inputBytes > (UINT64_MAX / kMemoryPerInputByte) ? UINT64_MAX : inputBytes * kMemoryPerInputByte;
    uint64_t budget = perByte > kMemoryFloor ? perByte : kMemoryFloor;
    if (limits.callerSet) {
        const uint64_t perPixel = limits.maxPixels > UINT64_MAX / kMemoryPerAllowedPixel
                                      ? UINT64_MAX
                                      : limits.maxPixels * kMemoryPerAllowedPixel;
        if (perPixel > budget) budget = perPixel;
    }
    return budget;
}

CStatus CheckMemory(const SLimits& limits, uint64_t inputBytes, uint64_t bytes, const char* what) {
    const uint64_t budget = MemoryBudget(limits, inputBytes);
    if (bytes <= budget) return CStatus::Success();
    char why[CStatus::kReasonBytes];
    std::snprintf(why, sizeof why, "%s need %llu MiB, more memory than the %llu MiB its size allows; a larger pixel limit allows more",
                  what, static_cast<unsigned long long>((bytes + (1u << 20) - 1) >> 20),
                  static_cast<unsigned long long>(budget >> 20));
    return CStatus::Fail(EStatus::TooLarge, why);
}

CStatus CheckPictureSize(const SLimits& limits, uint64_t width, uint64_t height, const uint64_t* streamBytes) {
    if (width > kMaxDimension || height > kMaxDimension)
        return CStatus::Fail(EStatus::TooLarge, "width or height beyond the limit");
    const uint64_t pixels = width * height;  // both at most 2^20
    if (pixels > limits.maxPixels) return CStatus::Fail(EStatus::TooLarge, "more pixels than the limit");
    if (streamBytes != nullptr && !limits.callerSet) {
        const uint64_t backed = *streamBytes > kMaxPixels ? kMaxPixels : *streamBytes * kPixelsPerStreamByte;
        if (pixels > kCompressedPixelsFloor && pixels > backed)
            return CStatus::Fail(EStatus::TooLarge,
                                 "more pixels than its compressed data can hold (a caller may raise the pixel limit)");
    }
    return CStatus::Success();
}

}  // namespace tbd
