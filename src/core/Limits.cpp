#include "Limits.h"

#include <cstdio>

namespace tbd {
namespace {

// A count with thousands separated, as the messages give sizes: "16,777,216".
struct SCount {
    explicit SCount(uint64_t v) {
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(v));
        size_t o = 0;
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) text[o++] = ',';
            text[o++] = digits[i];
        }
        text[o] = '\0';
    }
    char text[32];
};

CStatus TooLarge(const char* why) { return CStatus::Fail(EStatus::TooLarge, why); }

}  // namespace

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

SLimits SLimits::Streamed(uint64_t pixels) {
    if (pixels != 0) return WithMaxPixels(pixels);
    SLimits l;
    l.maxPixels = DefaultStreamedPixels();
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

uint64_t ScanBlocksAllowed(const SLimits& limits, uint64_t inputBytes) {
    const uint64_t perByte = inputBytes > UINT64_MAX / kScanBlocksPerByte ? UINT64_MAX : inputBytes * kScanBlocksPerByte;
    uint64_t allowed = perByte > kScanBlocksFloor ? perByte : kScanBlocksFloor;
    if (limits.callerSet && limits.maxPixels / 64 > allowed / 100) allowed = limits.maxPixels / 64 * 100;
    return allowed;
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
    char why[320];  // cut to the reason's size
    const SCount w(width), h(height);
    if (width > kMaxDimension || height > kMaxDimension) {
        std::snprintf(why, sizeof why, "width or height beyond the limit: %s x %s pixels, at most %s a side", w.text,
                      h.text, SCount(kMaxDimension).text);
        return TooLarge(why);
    }
    const uint64_t pixels = width * height;  // both at most 2^20
    if (pixels > limits.maxPixels) {
        std::snprintf(why, sizeof why, "more pixels than the limit: %s x %s is %s pixels, the limit %s", w.text, h.text,
                      SCount(pixels).text, SCount(limits.maxPixels).text);
        return TooLarge(why);
    }
    if (streamBytes != nullptr && !limits.callerSet) {
        // saturating: a stream that large backs every picture the dimensions allow
        const uint64_t backed = *streamBytes > (kMaxDimension * kMaxDimension) / kPixelsPerStreamByte
                                    ? kMaxDimension * kMaxDimension
                                    : *streamBytes * kPixelsPerStreamByte;
        if (pixels > kCompressedPixelsFloor && pixels > backed) {
            std::snprintf(why, sizeof why,
                          "more pixels than its compressed data can hold: %s x %s from %s bytes, at most %s pixels "
                          "(a caller may raise the pixel limit)",
                          w.text, h.text, SCount(*streamBytes).text,
                          SCount(backed > kCompressedPixelsFloor ? backed : kCompressedPixelsFloor).text);
            return TooLarge(why);
        }
    }
    return CStatus::Success();
}

}  // namespace tbd
