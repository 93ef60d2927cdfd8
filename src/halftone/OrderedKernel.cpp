#include "OrderedKernel.h"

#include "Buffer.h"
#include "VectorClones.h"

namespace tbd {
namespace {

TBD_VECTOR_CLONES void ThresholdRow(const uint8_t* __restrict gray, const uint8_t* __restrict threshold,
                                    uint8_t* __restrict out, size_t width, uint8_t above, uint8_t below) {
    for (size_t x = 0; x < width; ++x) out[x] = gray[x] > threshold[x] ? above : below;
}

// The same on one plane that holds the gray levels and receives the result.
TBD_VECTOR_CLONES void ThresholdRowInPlace(uint8_t* __restrict plane, const uint8_t* __restrict threshold,
                                           size_t width, uint8_t above, uint8_t below) {
    for (size_t x = 0; x < width; ++x) plane[x] = plane[x] > threshold[x] ? above : below;
}

}  // namespace

CStatus DitherOrdered(const SThresholdMap& map, const uint8_t* gray, uint8_t* out, size_t width, size_t rows,
                      bool invert) {
    // The thresholds of each of the map's row phases, prepared once as whole rows, so that the
    // work per pixel is one compare of two contiguous arrays (which compilers vectorize).
    ByteBuffer prepared;
    CStatus st = AllocateBuffer(uint64_t{map.height} * width, prepared);
    if (!st.ok()) return st;
    uint8_t* thresholds = prepared.get();
    for (size_t phase = 0; phase < map.height; ++phase)
        for (size_t x = 0; x < width; ++x)
            thresholds[phase * width + x] = EightBitThreshold(map.values[(x % map.width) * map.height + phase], map.levels);
    const uint8_t above = invert ? 0 : 255, below = invert ? 255 : 0;
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* t = thresholds + (y % map.height) * width;
        if (gray == out) {
            ThresholdRowInPlace(out + y * width, t, width, above, below);
        } else {
            ThresholdRow(gray + y * width, t, out + y * width, width, above, below);
        }
    }
    return CStatus::Success();
}

}  // namespace tbd
