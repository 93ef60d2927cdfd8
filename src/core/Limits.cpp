#include "Limits.h"

namespace tbd {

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
    l.maxPixels = kMaxStreamedPixels;
    return l;
}

CStatus CheckWholePicture(const SLimits& limits, uint64_t width, uint64_t height, const uint64_t* streamBytes) {
    CStatus st = CheckPictureSize(limits, width, height, streamBytes);
    if (st.ok() && !limits.callerSet && width * height > kMaxPixels)
        return CStatus::Fail(EStatus::TooLarge, "more pixels than the limit for a picture held whole in memory");
    return st;
}

CStatus CheckPictureSize(const SLimits& limits, uint64_t width, uint64_t height, const uint64_t* streamBytes) {
    if (width > kMaxDimension || height > kMaxDimension)
        return CStatus::Fail(EStatus::TooLarge, "width or height beyond the limit");
    const uint64_t pixels = width * height;  // both at most 2^20
    if (pixels > limits.maxPixels) return CStatus::Fail(EStatus::TooLarge, "more pixels than the limit");
    if (streamBytes != nullptr && !limits.callerSet) {
        // saturating: a stream that large backs every picture the dimensions allow
        const uint64_t backed = *streamBytes > (kMaxDimension * kMaxDimension) / kPixelsPerStreamByte
                                    ? kMaxDimension * kMaxDimension
                                    : *streamBytes * kPixelsPerStreamByte;
        if (pixels > kCompressedPixelsFloor && pixels > backed)
            return CStatus::Fail(EStatus::TooLarge,
                                 "more pixels than its compressed data can hold (a caller may raise the pixel limit)");
    }
    return CStatus::Success();
}

}  // namespace tbd
