// Ordered dithering of gray rows against a threshold map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Buffer.h"
#include "Status.h"
#include "ThresholdMaps.h"

namespace tbd {

// One picture's ordered dither, fed its rows in order, a band at a time (one row up to the
// whole picture): each pixel becomes 255 (white) where the map whitens its gray level and 0
// elsewhere, or the reverse when `invert`. Rows are counted from the first row fed, so the
// pattern is anchored there; the result is the same however the rows are banded.
class COrderedHalftoner {
public:
    CStatus Start(const SThresholdMap& map, size_t width, bool invert);
    // The next `rows` rows, `grayStride` and `outStride` bytes apart; gray and out may be the
    // same rows.
    void Run(const uint8_t* gray, ptrdiff_t grayStride, uint8_t* out, ptrdiff_t outStride, size_t rows);

private:
    ByteBuffer m_thresholds;  // per row phase, `m_span` thresholds (whole tiles) for 8-bit gray
    size_t m_width = 0, m_span = 0, m_phases = 1, m_row = 0;
    uint8_t m_above = 255, m_below = 0;
};

// The whole plane of `rows` rows of `width` pixels at once; gray and out may be the same plane.
CStatus DitherOrdered(const SThresholdMap& map, const uint8_t* gray, uint8_t* out, size_t width, size_t rows,
                      bool invert);

}  // namespace tbd
