#include "PaletteOrdered.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "GrayLevels.h"
#include "MapRank.h"

namespace tbd {
namespace {

constexpr uint32_t kGridPoints = 65 * 65 * 65;

uint32_t GridColour(uint32_t step) { return step * 4 > 255 ? 255 : step * 4; }

}  // namespace

CStatus CPaletteOrdered::Start(const SPaletteOrdered& how, size_t width) {
    if (how.map == nullptr || how.palette == nullptr || how.strength > kFullStrength)
        return CStatus::Fail(EStatus::Internal, "an unusable palette dither setup");
    const SThresholdMap& map = *how.map;
    const uint32_t cells = map.width * map.height;
    for (uint32_t i = 0; i < cells; ++i)
        if (map.values[i] >= cells) return CStatus::Fail(EStatus::Internal, "a map rank beyond the map's cells");
    CStatus st = m_matcher.Start(how.palette->measured, how.palette->count, how.space);
    if (!st.ok()) return st;
    m_order = how.order;
    m_count = how.palette->count;
    m_length = cells < 64 ? cells : 64;
    const uint16_t* linear = Linear16OfSrgb();
    int64_t luminance[256];
    for (uint32_t k = 0; k < m_count; ++k) {
        const SRgb c = how.palette->measured[k];
        m_measured[k][0] = linear[c.r];
        m_measured[k][1] = linear[c.g];
        m_measured[k][2] = linear[c.b];
        luminance[k] = int64_t{13933} * m_measured[k][0] + int64_t{46871} * m_measured[k][1] + int64_t{4732} * m_measured[k][2];
        m_lightestFirst[k] = static_cast<uint8_t>(k);
    }
    std::stable_sort(m_lightestFirst, m_lightestFirst + m_count,
                     [&](uint8_t a, uint8_t b) { return luminance[a] > luminance[b]; });
    st = AllocateBuffer(uint64_t{map.height} * width, m_places);
    if (!st.ok()) return st;
    const int64_t t = cells, n = m_length, s = how.strength;
    for (uint32_t phase = 0; phase < map.height; ++phase)
        for (size_t x = 0; x < width; ++x) {
            const int64_t rank = MapRank(map, static_cast<uint32_t>(x % map.width), phase);
            const int64_t j = n * (kFullStrength * t + s * (2 * rank + 1 - t)) / (2 * t * kFullStrength);
            m_places.get()[phase * width + x] = static_cast<uint8_t>(j < n ? j : n - 1);
        }
    st = AllocateBuffer(kGridPoints, sizeof(uint32_t), m_plans);
    if (!st.ok()) return st;
    std::memset(m_plans.get(), 0, kGridPoints * sizeof(uint32_t));
    m_pool.clear();
    m_width = width;
    m_phases = map.height;
    m_row = 0;
    return CStatus::Success();
}

uint32_t CPaletteOrdered::MakePlan(uint32_t key) {
    const uint16_t* linear = Linear16OfSrgb();
    const uint8_t* srgb = SrgbOfLinear16();
    const uint32_t steps[3] = {key / 4225, key / 65 % 65, key % 65};
    int32_t goal[3], error[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) goal[c] = linear[GridColour(steps[c])];
    uint32_t times[256] = {};
    for (uint32_t i = 0; i < m_length; ++i) {
        uint8_t a[3];
        for (int c = 0; c < 3; ++c) {
            const int32_t v = goal[c] + error[c];
            a[c] = srgb[v < 0 ? 0 : (v > 65535 ? 65535 : v)];
        }
        const uint8_t k = m_matcher.Nearest(a[0], a[1], a[2]);
        ++times[k];
        for (int c = 0; c < 3; ++c) error[c] += goal[c] - m_measured[k][c];
    }
    const size_t start = m_pool.size();
    m_pool.resize(start + m_length);
    uint8_t* plan = m_pool.data() + start;
    for (uint32_t o = 0; o < m_count; ++o) {
        const uint8_t k = m_lightestFirst[o];
        for (uint32_t i = 0; i < times[k]; ++i) *plan++ = k;
    }
    const uint32_t entry = static_cast<uint32_t>(start + 1);
    BufferAs<uint32_t>(m_plans)[key] = entry;
    return entry;
}

const uint8_t* CPaletteOrdered::PlanOf(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t key = Key(r, g, b);
    uint32_t entry = BufferAs<uint32_t>(m_plans)[key];
    if (entry == 0) entry = MakePlan(key);
    return m_pool.data() + entry - 1;
}

CStatus CPaletteOrdered::Run(const uint8_t* pixels, uint8_t* indices, size_t rows) {
    const size_t first = m_order == EChannelOrder::Rgb ? 0 : 2, third = 2 - first;
    const uint32_t* plans = BufferAs<uint32_t>(m_plans);
    try {
        for (size_t y = 0; y < rows; ++y, ++m_row) {
            const uint8_t* places = m_places.get() + (m_row % m_phases) * m_width;
            const uint8_t* p = pixels + y * 3 * m_width;
            uint8_t* out = indices + y * m_width;
            const uint8_t* pool = m_pool.data();
            for (size_t x = 0; x < m_width; ++x, p += 3) {
                const uint32_t key = Key(p[first], p[1], p[third]);
                uint32_t entry = plans[key];
                if (entry == 0) {
                    entry = MakePlan(key);
                    pool = m_pool.data();
                }
                out[x] = pool[entry - 1 + places[x]];
            }
        }
    } catch (const std::bad_alloc&) {
        return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the palette's plans");
    }
    return CStatus::Success();
}

}  // namespace tbd
