/*
 * Dithers gray rows by comparing each pixel with a threshold worked out beforehand. Start turns
 * the map's ranks into thresholds, repeated across the full row width, so that Run only picks a
 * row of them and makes one plain pass over the pixels. Run needs a Start that succeeded; its row
 * counter carries on between calls, so successive bands continue one pattern.
 */
#include "FullRangeOrdered.h"

#include "GrayLevels.h"
#include "MapRank.h"
#include "VectorClones.h"

namespace tbd {
namespace {

// Two levels: r is g itself but at 255, where every threshold is passed anyway.
TBD_VECTOR_CLONES void TwoLevelRow(const uint8_t* gray, const uint8_t* __restrict threshold, uint8_t* out,
                                   size_t width) {
    for (size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(gray[x] > threshold[x]);
}

// s / 255 for s < 65535 is (s + 1 + (s >> 8)) >> 8: 16-bit arithmetic that vectorizes.
TBD_VECTOR_CLONES void ManyLevelRow(const uint8_t* gray, const uint8_t* __restrict threshold, uint8_t* out,
                                    size_t width, uint16_t steps) {
    for (size_t x = 0; x < width; ++x) {
        // At most 255 x 255 = 65025, so 16 bits hold it. With 4 levels, gray 100 gives s = 300, q
        // = 1, r = 45: level 2 where the threshold is below 45, else level 1.
        const uint16_t s = static_cast<uint16_t>(gray[x] * steps);
        const uint16_t q = static_cast<uint16_t>((s + 1 + (s >> 8)) >> 8);
        const uint16_t r = static_cast<uint16_t>(s - 255 * q);
        // At gray 255, q is already the top level and r is 0, which passes no threshold, so the
        // level cannot run past the top.
        out[x] = static_cast<uint8_t>(q + (r > threshold[x]));
    }
}

}  // namespace

uint8_t FullRangeThreshold(uint32_t rank, uint32_t cells, uint32_t strength) {
    // X x 2 T 65536 = 255 T 65536 + strength (2 (255 M + 127) - 255 T), which is positive; r
    // is an integer, so r > X exactly when r > floor(X).
    const int64_t t = cells, s = strength, m = rank;
    // Signed, because low ranks make the bracket negative. For 4 cells at full strength, 65536
    // cancelled, rank 0 gives 254 / 8 = 31 and rank 3 gives 1784 / 8 = 223.
    const int64_t scaled = 255 * t * kFullStrength + s * (510 * m + 254 - 255 * t);
    return static_cast<uint8_t>(scaled / (2 * t * kFullStrength));
}

CStatus CFullRangeOrdered::Start(const SThresholdMap& map, size_t width, uint32_t levels, uint32_t strength,
                                 const uint8_t* levelBytes) {
    if (levels < kMinLevels || levels > kMaxLevels || strength > kFullStrength)
        return CStatus::Fail(EStatus::Internal, "levels or strength out of range");
    const uint32_t cells = map.width * map.height;
    // Ranks index byRank below, which is filled only up to cells - 1.
    for (uint32_t i = 0; i < cells; ++i)
        if (map.values[i] >= cells) return CStatus::Fail(EStatus::Internal, "a map rank beyond the map's cells");
    CStatus st = AllocateBuffer(uint64_t{map.height} * width, m_thresholds);
    if (!st.ok()) return st;
    uint8_t byRank[4096];
    const bool small = cells <= sizeof byRank;
    if (small)
        for (uint32_t m = 0; m < cells; ++m) byRank[m] = FullRangeThreshold(m, cells, strength);
    uint8_t* t = m_thresholds.get();
    for (uint32_t phase = 0; phase < map.height; ++phase)
        for (size_t x = 0; x < width; ++x) {
            const uint32_t rank = MapRank(map, static_cast<uint32_t>(x % map.width), phase);
            t[phase * width + x] = small ? byRank[rank] : FullRangeThreshold(rank, cells, strength);
        }
    m_width = width;
    m_phases = map.height;
    m_row = 0;
    m_levels = levels;
    m_levelNumbers = levelBytes == nullptr;
    // Copied, so the caller's array need not outlive Start.
    for (uint32_t k = 0; k < levels; ++k) m_bytes[k] = levelBytes != nullptr ? levelBytes[k] : static_cast<uint8_t>(k);
    return CStatus::Success();
}

void CFullRangeOrdered::Run(const uint8_t* gray, uint8_t* out, size_t rows) {
    for (size_t y = 0; y < rows; ++y, ++m_row) {
        const uint8_t* t = m_thresholds.get() + (m_row % m_phases) * m_width;
        const uint8_t* in = gray + y * m_width;
        uint8_t* o = out + y * m_width;
        if (m_levels == 2) {
            TwoLevelRow(in, t, o, m_width);
        } else {
            ManyLevelRow(in, t, o, m_width, static_cast<uint16_t>(m_levels - 1));
        }
        // o holds level numbers below m_levels here, so each lookup lands on an entry Start
        // filled.
        if (!m_levelNumbers)
            for (size_t x = 0; x < m_width; ++x) o[x] = m_bytes[o[x]];
    }
}

}  // namespace tbd
