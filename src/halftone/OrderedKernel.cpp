#include "OrderedKernel.h"

#include "VectorClones.h"

namespace tbd {
namespace {

// A row's thresholds are prepared for a span of a few thousand pixels (whole tiles), and a row
// is compared span by span: the prepared table stays in the first-level cache however wide
// the picture, and each compare runs over two contiguous arrays (which compilers vectorize).
constexpr size_t kSpanPixels = 2048;

TBD_VECTOR_CLONES void ThresholdRow(const uint8_t* __restrict gray, const uint8_t* __restrict threshold,
                                    uint8_t* __restrict out, size_t width, uint8_t above, uint8_t below) {
    for (size_t x = 0; x < width; ++x) out[x] = gray[x] > threshold[x] ? above : below;
}

// The same on a row that holds the gray levels and receives the result.
TBD_VECTOR_CLONES void ThresholdRowInPlace(uint8_t* __restrict row, const uint8_t* __restrict threshold, size_t width,
                                           uint8_t above, uint8_t below) {
    for (size_t x = 0; x < width; ++x) row[x] = row[x] > threshold[x] ? above : below;
}

}  // namespace

CStatus COrderedHalftoner::Start(const SThresholdMap& map, size_t width, bool invert) {
    const size_t tiles = (kSpanPixels + map.width - 1) / map.width;
    m_span = tiles * map.width < width ? tiles * map.width : width;
    m_width = width;
    m_phases = map.height;
    m_row = 0;
    m_above = invert ? 0 : 255;
    m_below = invert ? 255 : 0;
    CStatus st = AllocateBuffer(uint64_t{m_phases} * (m_span == 0 ? 1 : m_span), m_thresholds);
    if (!st.ok()) return st;
    for (uint32_t y = 0; y < map.height; ++y)
        for (size_t x = 0; x < m_span; ++x)
            m_thresholds[y * m_span + x] = EightBitThreshold(map.At(static_cast<uint32_t>(x % map.width), y), map.levels);
    return st;
}

void COrderedHalftoner::Run(const uint8_t* gray, ptrdiff_t grayStride, uint8_t* out, ptrdiff_t outStride, size_t rows) {
    for (size_t r = 0; r < rows; ++r, ++m_row) {
        const uint8_t* t = m_thresholds.get() + (m_row % m_phases) * m_span;
        const uint8_t* g = gray + static_cast<ptrdiff_t>(r) * grayStride;
        uint8_t* o = out + static_cast<ptrdiff_t>(r) * outStride;
        for (size_t x = 0; x < m_width; x += m_span) {
            const size_t n = m_width - x < m_span ? m_width - x : m_span;
            if (g == o) {
                ThresholdRowInPlace(o + x, t, n, m_above, m_below);
            } else {
                ThresholdRow(g + x, t, o + x, n, m_above, m_below);
            }
        }
    }
}

CStatus DitherOrdered(const SThresholdMap& map, const uint8_t* gray, uint8_t* out, size_t width, size_t rows,
                      bool invert) {
    COrderedHalftoner h;
    CStatus st = h.Start(map, width, invert);
    if (st.ok()) h.Run(gray, static_cast<ptrdiff_t>(width), out, static_cast<ptrdiff_t>(width), rows);
    return st;
}

}  // namespace tbd
