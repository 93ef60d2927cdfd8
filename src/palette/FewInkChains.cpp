#include "FewInkChains.h"

#include <algorithm>

#include "VectorClones.h"

namespace tbd {
namespace {

typedef float V8f __attribute__((vector_size(32)));
typedef int32_t V8i __attribute__((vector_size(32)));

// A vector of f(0) to f(7), put together in registers (a macro: vectors passed to functions
// would change with the processor each clone is built for).
#define TBD_LANES(V, f) V{f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)}

}  // namespace

bool CFewInkChains::Start(const SDevicePalette& palette, EMatchSpace space, const int32_t (*measured)[3]) {
    if (space == EMatchSpace::Oklab || palette.count == 0 || palette.count > kInks) return false;
    m_count = palette.count;
    const double scale = static_cast<double>(MatchScale(space));
    for (uint32_t v = 0; v < 256; ++v) {
        m_exactPoint[v] = MatchPointOf(space, static_cast<uint8_t>(v), 0, 0).c[0];
        m_point[v] = static_cast<float>(static_cast<double>(m_exactPoint[v]) / scale);
    }
    for (uint32_t k = 0; k < kInks; ++k) {
        const SColour c = palette.measured[k < m_count ? k : 0];
        const uint8_t rgb[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i) {
            m_exactInk[k][i] = m_exactPoint[rgb[i]];
            m_ink[i][k] = k < m_count ? m_point[rgb[i]] : 1e4f;
            m_measured[k][i] = k < m_count ? measured[k][i] : 0;
        }
    }
    return true;
}

uint8_t CFewInkChains::Exact(const uint8_t a[3]) const {
    const int64_t q0 = m_exactPoint[a[0]], q1 = m_exactPoint[a[1]], q2 = m_exactPoint[a[2]];
    int64_t least = INT64_MAX;
    uint8_t best = 0;
    for (uint32_t k = 0; k < m_count; ++k) {
        const int64_t e0 = q0 - m_exactInk[k][0], e1 = q1 - m_exactInk[k][1], e2 = q2 - m_exactInk[k][2];
        const int64_t e = e0 * e0 + e1 * e1 + e2 * e2;
        if (e < least) {
            least = e;
            best = static_cast<uint8_t>(k);
        }
    }
    return best;
}

TBD_VECTOR_CLONES void CFewInkChains::Run(SChains& chains, uint32_t steps) const {
    // A lane per chain, built from and taken back to scalars in registers: a chain's step
    // waits on its own sums, so only chains side by side keep the processor busy.
    const uint8_t* srgb = SrgbOfLinear16();
    V8i goal[3], error[3] = {}, low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        for (uint32_t n = 0; n < kChains; ++n) goal[c][n] = n < chains.count ? chains.goal[c][n] : 0;
        low[c] = V8i{} + chains.low[c];
        high[c] = V8i{} + chains.high[c];
    }
    for (uint32_t i = 0; i < steps; ++i) {
        uint8_t a[kChains][3];
        for (int c = 0; c < 3; ++c) {
            V8i v = goal[c] + error[c];
            v = v < low[c] ? low[c] : v;
            v = v > high[c] ? high[c] : v;
            for (uint32_t n = 0; n < kChains; ++n) a[n][c] = srgb[v[n]];
        }
        const auto point0 = [&](uint32_t n) { return m_point[a[n][0]]; };
        const auto point1 = [&](uint32_t n) { return m_point[a[n][1]]; };
        const auto point2 = [&](uint32_t n) { return m_point[a[n][2]]; };
        const V8f p0 = TBD_LANES(V8f, point0), p1 = TBD_LANES(V8f, point1), p2 = TBD_LANES(V8f, point2);
        V8f d[kInks], least = {};
        for (uint32_t k = 0; k < kInks; ++k) {
            const V8f e0 = p0 - m_ink[0][k], e1 = p1 - m_ink[1][k], e2 = p2 - m_ink[2][k];
            d[k] = e0 * e0 + e1 * e1 + e2 * e2;
            least = k == 0 ? d[0] : (d[k] < least ? d[k] : least);
        }
        // The colours within single precision's reach of the nearest (a distance is off by
        // at most some 2e-6 of the space's unit): one is the answer, more are told apart exactly.
        const V8f reach = least + 1e-5f;
        V8i near = {};
        for (uint32_t k = 0; k < kInks; ++k) near |= (d[k] < reach) & static_cast<int32_t>(1u << k);
        uint32_t chosen[kChains];
        for (uint32_t n = 0; n < kChains; ++n) {
            const uint32_t bits = static_cast<uint32_t>(near[n]);
            const uint32_t k = (bits & (bits - 1)) == 0 ? static_cast<uint32_t>(__builtin_ctz(bits)) : Exact(a[n]);
            if (n < chains.count && chains.times[n] != nullptr) ++chains.times[n][k];
            chosen[n] = k;
        }
        for (int c = 0; c < 3; ++c) {
            const auto taken = [&](uint32_t n) { return m_measured[chosen[n]][c]; };
            error[c] += goal[c] - TBD_LANES(V8i, taken);
        }
    }
}

}  // namespace tbd
