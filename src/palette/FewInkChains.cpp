#include "FewInkChains.h"

#include <algorithm>
#include <new>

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
    m_pointOfLinear.reset(new (std::nothrow) float[65536]);
    if (!m_pointOfLinear) return false;
    m_count = palette.count;
    const double scale = static_cast<double>(MatchScale(space));
    for (uint32_t v = 0; v < 256; ++v) {
        m_exactPoint[v] = MatchPointOf(space, static_cast<uint8_t>(v), 0, 0).c[0];
        m_point[v] = static_cast<float>(static_cast<double>(m_exactPoint[v]) / scale);
    }
    const uint8_t* srgb = SrgbOfLinear16();
    for (uint32_t v = 0; v < 65536; ++v) m_pointOfLinear[v] = m_point[srgb[v]];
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
    // A lane per chain, taken from and put back into vectors in registers: a chain's step
    // waits on its own sums, so only chains side by side keep the processor busy. Lanes
    // beyond the chains in use repeat the first, so they bring no near ties of their own.
    const uint8_t* srgb = SrgbOfLinear16();
    const uint32_t inks = m_count;
    // Groups of eight lanes (one: two gained nothing, the work is not held up by waiting).
    constexpr uint32_t kGroups = kChains / 8;
    V8i goals[kGroups][3], errors[kGroups][3] = {}, low[3], high[3], counts[kGroups][kInks] = {};
    for (int c = 0; c < 3; ++c) {
        for (uint32_t g = 0; g < kGroups; ++g) {
            const auto chain = [&](uint32_t n) { return chains.goal[c][8 * g + n < chains.count ? 8 * g + n : 0]; };
            goals[g][c] = TBD_LANES(V8i, chain);
        }
        low[c] = V8i{} + chains.low[c];
        high[c] = V8i{} + chains.high[c];
    }
    for (uint32_t i = 0; i < steps; ++i)
      for (uint32_t g = 0; g < kGroups; ++g) {
        const V8i* goal = goals[g];
        V8i* error = errors[g];
        V8i* times = counts[g];
        V8i lin[3];
        for (int c = 0; c < 3; ++c) {
            lin[c] = goal[c] + error[c];
            lin[c] = lin[c] < low[c] ? low[c] : lin[c];
            lin[c] = lin[c] > high[c] ? high[c] : lin[c];
        }
        const float* point = m_pointOfLinear.get();
        const auto point0 = [&](uint32_t n) { return point[lin[0][n]]; };
        const auto point1 = [&](uint32_t n) { return point[lin[1][n]]; };
        const auto point2 = [&](uint32_t n) { return point[lin[2][n]]; };
        const V8f p0 = TBD_LANES(V8f, point0), p1 = TBD_LANES(V8f, point1), p2 = TBD_LANES(V8f, point2);
        // The nearest by halves, so that a step waits on three comparisons, not eight: on
        // equals the left (lower) colour stays. The colours past the palette's are out of reach.
        V8f d[kInks];
        for (uint32_t k = 0; k < kInks; ++k) {
            const V8f e0 = p0 - m_ink[0][k], e1 = p1 - m_ink[1][k], e2 = p2 - m_ink[2][k];
            d[k] = e0 * e0 + e1 * e1 + e2 * e2;
        }
        V8f v[kInks / 2];
        V8i at[kInks / 2];
        for (uint32_t k = 0; k < kInks / 2; ++k) {
            const V8i right = d[2 * k + 1] < d[2 * k];
            v[k] = right ? d[2 * k + 1] : d[2 * k];
            at[k] = static_cast<int32_t>(2 * k) - right;
        }
        for (uint32_t half = kInks / 4; half > 0; half /= 2)
            for (uint32_t k = 0; k < half; ++k) {
                const V8i right = v[2 * k + 1] < v[2 * k];
                v[k] = right ? v[2 * k + 1] : v[2 * k];
                at[k] = right ? at[2 * k + 1] : at[2 * k];
            }
        const V8f least = v[0];
        V8i chosen = at[0];
        // The colours within single precision's reach of the nearest (a distance is off by at
        // most some 2e-6 of the space's unit): one is the answer, more are told apart exactly.
        const V8f reach = least + 1e-5f;
        V8i near = {};
        for (uint32_t k = 0; k < kInks; ++k) near += d[k] < reach;  // -1 a colour
        V8i ties = near != -1;  // folded to one lane, without taking each out
        ties |= __builtin_shufflevector(ties, ties, 4, 5, 6, 7, 0, 1, 2, 3);
        ties |= __builtin_shufflevector(ties, ties, 2, 3, 0, 1, 6, 7, 4, 5);
        ties |= __builtin_shufflevector(ties, ties, 1, 0, 3, 2, 5, 4, 7, 6);
        if (ties[0] != 0) {
            int32_t exact[8];
            for (uint32_t n = 0; n < 8; ++n) {
                const uint8_t a[3] = {srgb[lin[0][n]], srgb[lin[1][n]], srgb[lin[2][n]]};
                exact[n] = near[n] != -1 ? Exact(a) : chosen[n];
            }
            const auto lane = [&](uint32_t n) { return exact[n]; };
            chosen = TBD_LANES(V8i, lane);
        }
        V8i taken[3] = {};
        for (uint32_t k = 0; k < inks; ++k) {
            const V8i is = chosen == static_cast<int32_t>(k);
            times[k] -= is;  // a lane of is is -1 where true
            for (int c = 0; c < 3; ++c) taken[c] |= is & m_measured[k][c];
        }
        for (int c = 0; c < 3; ++c) error[c] += goal[c] - taken[c];
    }
    for (size_t n = 0; n < chains.count; ++n)
        if (chains.times[n] != nullptr)
            for (uint32_t k = 0; k < inks; ++k) chains.times[n][k] = static_cast<uint32_t>(counts[n / 8][k][n % 8]);
}

}  // namespace tbd
