#include "ColourDiffusion.h"

#include <atomic>
#include <cstring>
#include <new>

#include "GrayLevels.h"
#include "VectorClones.h"

namespace tbd {

constexpr size_t kPublishEvery = 64;  // pixels between progress reports of a row
// How many of the inks' ranges the carried value may run past them below full strength, and
// the lift that keeps the error's quotient's numerator positive: (kMaxReach + 1) x 65535 < 2^21,
// so that the error cells (at most 2^21 x 256) stay within 32 bits.
constexpr int64_t kMaxReach = 16;
constexpr int32_t kLift = 1 << 21;
// kGuard (1.1) squared, as a fraction: measured with bench/quality.py, 1.5 still let Oklab cast
// (a mean off by 0.015 on the nominal 7 colours against 0.0007 choosing in light), 1.1 keeps
// within 0.001 of light's and Oklab's error below it
constexpr int64_t kGuardSquared[2] = {100, 121};
constexpr uint16_t kChoose = 256;  // a pixel's colour is to be found, not fixed (pure black or white)

// The three channels of a pixel side by side in one vector, a fourth lane kept at 0: the same
// whole-number steps as channel by channel, a few instructions for all three. (On a target
// without a vector unit they are passed in memory; these helpers are this file's own.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
typedef int32_t V4 __attribute__((vector_size(16)));
typedef uint32_t V4U __attribute__((vector_size(16)));
typedef int64_t V4Wide __attribute__((vector_size(32)));
typedef uint64_t V4WideU __attribute__((vector_size(32)));

V4 Load(const int32_t* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void Store(int32_t* p, V4 v) { std::memcpy(p, &v, sizeof v); }
V4 Clamp(V4 v, V4 low, V4 high) {
    const V4 below = v < low, above = v > high;
    v = (v & ~below) | (low & below);
    return (v & ~above) | (high & above);
}

// One band's work: its rows, and the wavefront's units they make.
struct CColourDiffusion::SBand {
    const uint8_t* pixels;
    ptrdiff_t pixelStride;
    uint8_t* indices;
    ptrdiff_t indexStride;
    size_t first, rows;  // the band's first row of the picture, and its count
    size_t unit;         // rows a thread runs side by side: 1, or 2
    size_t lag;          // pixels a row keeps behind the row above
    uint64_t firstUnit;  // the wavefront's number of the band's first unit
};

CStatus CColourDiffusion::Start(const SColourDiffusion& how, size_t width) {
    if (how.matrix == nullptr || how.palette == nullptr || how.matrix->divisor == 0 || how.matrix->divisor > 256 ||
        how.matrix->tapCount > 12 || how.strength > kFullStrength || width > (size_t{1} << 31))
        return CStatus::Fail(EStatus::Internal, "an unusable colour diffusion setup");
    m_how = how;
    m_how.threads = how.serpentine || how.threads == 0 ? 1 : how.threads;  // a reversed row needs all of the row above
    m_how.threads = m_wave.Start(m_how.threads, width);
    CStatus st = m_matcher.Start(how.palette->measured, how.palette->count, how.space);
    if (!st.ok()) return st;
    m_guarded = how.space != EMatchSpace::Linear;
    if (m_guarded) st = m_linear.Start(how.palette->measured, how.palette->count, EMatchSpace::Linear);
    if (!st.ok()) return st;
    m_reach = m_depth = 0;
    m_next1 = m_next2 = 0;
    for (uint32_t t = 0; t < how.matrix->tapCount; ++t) {
        const SDiffusionTap& tap = how.matrix->taps[t];
        const uint32_t d = static_cast<uint32_t>(tap.dx < 0 ? -tap.dx : tap.dx);
        if (d > m_reach) m_reach = d;
        if (tap.dy > m_depth) m_depth = tap.dy;
        if (tap.dy == 0 && tap.dx == 1) m_next1 += tap.weight;
        if (tap.dy == 0 && tap.dx == 2) m_next2 += tap.weight;
        if (tap.dy == 0 && (tap.dx < 1 || tap.dx > 2))
            return CStatus::Fail(EStatus::Internal, "a matrix handing error back along its row");
    }
    const uint16_t* linear = Linear16OfSrgb();
    m_darkest = DarkestEntry(*how.palette);
    m_lightest = LightestEntry(*how.palette);
    for (int c = 0; c < 3; ++c) {
        m_low[c] = how.gamut != nullptr ? how.gamut->low[c] : 0;
        m_high[c] = how.gamut != nullptr ? how.gamut->high[c] : 65535;
        // Below full strength the share of the error reaches the far inks only once the whole
        // has grown to 1 / strength of the range: the value carried may run that far past it
        // (at most kMaxReach ranges), or the clamp drops error and the mean is lost.
        const int64_t range = m_high[c] - m_low[c];
        const int64_t reach = how.strength == kFullStrength ? 0
                              : how.strength * kMaxReach <= kFullStrength
                                  ? range * kMaxReach
                                  : (range * kFullStrength + how.strength - 1) / how.strength;
        m_carryLow[c] = static_cast<int32_t>(m_low[c] - reach);
        m_carryHigh[c] = static_cast<int32_t>(m_high[c] + reach);
    }
    for (uint32_t k = 0; k < how.palette->count; ++k) {
        const SColour c = how.palette->measured[k];
        m_measured[k][0] = linear[c.r];
        m_measured[k][1] = linear[c.g];
        m_measured[k][2] = linear[c.b];
        m_measured[k][3] = 0;
        for (int i = 0; i < 4; ++i) m_nextShare[k][i] = m_measured[k][i] * m_next1;
    }
    // floor((E + divisor / 2) / divisor): a shift for the divisors that are powers of two;
    // else a multiply and a shift: E is moved up by kLift divisors to be positive (|E| <=
    // (kMaxReach + 1) x 65535 divisors), and for numerators below 2^40 / divisor the rounded-up
    // reciprocal in 2^-40 gives the exact quotient.
    const uint32_t d = how.matrix->divisor;
    m_bias = int64_t{kLift} * d + d / 2;
    m_reciprocal = ((uint64_t{1} << 40) + d - 1) / d;
    m_shift = 0;
    while ((1u << m_shift) < d) ++m_shift;
    if ((1u << m_shift) != d) m_shift = 0;
    m_width = width;
    m_row = 0;
    m_ring = m_depth + 2 * m_how.threads;  // the rows in flight: two a thread, and those below
    m_stride = (width + 2 * m_reach) * 4;
    st = AllocateBuffer(uint64_t{m_ring} * m_stride, sizeof(int32_t), m_errors);
    if (!st.ok()) return st;
    std::memset(m_errors.get(), 0, m_ring * m_stride * sizeof(int32_t));
    return CStatus::Success();
}

int32_t* CColourDiffusion::ErrorRow(size_t y) const {
    return BufferAs<int32_t>(m_errors) + (y % m_ring) * m_stride + 4 * m_reach;
}

template <bool kShift, bool kFull, bool kGuarded>
TBD_VECTOR_CLONES bool CColourDiffusion::RunRows(const SBand& band, uint64_t unit, size_t y, size_t count) {
    const SDiffusionMatrix& m = *m_how.matrix;
    const size_t w = m_width;
    // One row, or two side by side: the second a lag behind the first, so that each waits on
    // memory while the other works. What a row reads of the one above is done by then.
    struct SRow {
        const uint8_t* pixels;
        uint8_t* indices;
        const int32_t* here;
        int32_t* tapAt[12];
        bool backwards;
        // The pixels of the stretch at hand in linear light (moved into the inks), and the
        // entry each must become or kChoose: worked out before the stretch, since they do
        // not wait on the error.
        size_t from;
        int32_t base[kPublishEvery][4];
        uint16_t fixed[kPublishEvery];
    } rows[2];
    int32_t weight[12] = {};
    uint32_t below = 0;
    for (size_t r = 0; r < count; ++r) {
        SRow& row = rows[r];
        const size_t ry = y + r;
        row.backwards = m_how.serpentine && ry % 2 == 1;
        // The row below the deepest tap is first written by this row, and its ring slot's
        // last row is done.
        if (m_depth > 0) std::memset(ErrorRow(ry + m_depth) - 4 * m_reach, 0, m_stride * sizeof(int32_t));
        row.here = ErrorRow(ry);
        // The shares for the next two pixels of this row ride along in registers; the others
        // go to the rows below.
        below = 0;
        for (uint32_t t = 0; t < m.tapCount; ++t) {
            const SDiffusionTap& tap = m.taps[t];
            if (tap.dy == 0) continue;
            const int dx = row.backwards ? -tap.dx : tap.dx;
            row.tapAt[below] = ErrorRow(ry + tap.dy) + 4 * dx;
            weight[below++] = static_cast<int32_t>(tap.weight);
        }
        row.pixels = band.pixels + static_cast<ptrdiff_t>(ry - band.first) * band.pixelStride;
        row.indices = band.indices + static_cast<ptrdiff_t>(ry - band.first) * band.indexStride;
    }
    const uint16_t* linear = Linear16OfSrgb();
    const uint8_t* srgb = SrgbOfLinear16();
    const size_t first = m_how.order == EChannelOrder::Rgb ? 0 : 2, third = 2 - first;
    const CGamutTable* gamut = m_how.gamut;
    const uint16_t darkest = m_darkest, lightest = m_lightest;
    auto prepare = [&](SRow& row, size_t from, size_t to) __attribute__((always_inline)) {
        row.from = from;
        for (size_t i = from; i < to; ++i) {
            const size_t x = row.backwards ? w - 1 - i : i;
            const uint8_t* p = row.pixels + 3 * x;
            const uint8_t in[3] = {p[first], p[1], p[third]};
            int32_t* base = row.base[i - from];
            if (gamut != nullptr) {
                gamut->Linear16(in[0], in[1], in[2], base);
            } else {
                for (int c = 0; c < 3; ++c) base[c] = linear[in[c]];
            }
            base[3] = 0;
            const unsigned sum = unsigned{in[0]} + in[1] + in[2];
            row.fixed[i - from] = sum == 0 ? darkest : (sum == 765 ? lightest : kChoose);
        }
    };
    // What the chain from one pixel to the next reads, held here: stores of indices and
    // errors might otherwise be taken to change it.
    const int64_t strength = m_how.strength;
    const V4 low = {m_low[0], m_low[1], m_low[2], 0}, high = {m_high[0], m_high[1], m_high[2], 0};
    const V4 carryLow = {m_carryLow[0], m_carryLow[1], m_carryLow[2], 0};
    const V4 carryHigh = {m_carryHigh[0], m_carryHigh[1], m_carryHigh[2], 0};
    // |E| <= 17 x 65535 divisors (kMaxReach), so E + bias lies in 0..2^30, and (E + bias) /
    // divisor below 2^22 keeps the reciprocal's product within 64 bits
    const V4 bias = V4{} + static_cast<int32_t>(m_bias);
    const uint64_t reciprocal = m_reciprocal;
    const uint32_t shift = m_shift;
    const int32_t next1 = m_next1, next2 = m_next2;
    const int32_t(*measured)[4] = m_measured;
    const int32_t(*nextShare)[4] = m_nextShare;
    V4 carry1[2] = {}, carry2[2] = {};
    auto step = [&](SRow& row, V4& c1, V4& c2, size_t i) __attribute__((always_inline)) {
        const size_t x = row.backwards ? w - 1 - i : i;
        const V4 base = Load(row.base[i - row.from]);
        const V4U n = reinterpret_cast<V4U>(Load(row.here + 4 * x) + c1 + bias);
        V4 q;
        if (kShift) {
            q = reinterpret_cast<V4>(n >> shift) - kLift;
        } else {
            q = __builtin_convertvector((__builtin_convertvector(n, V4WideU) * reciprocal) >> 40, V4) - kLift;
        }
        const V4 value = base + q;
        V4 v = Clamp(value, carryLow, carryHigh), chosen = v;
        // below full strength the colour is chosen from the share of the error
        if (!kFull)
            chosen = Clamp(base + __builtin_convertvector((__builtin_convertvector(q, V4Wide) * strength + 32768) >> 16, V4), low,
                           high);
        const uint16_t fixed = row.fixed[i - row.from];
        uint8_t k;
        if (fixed == kChoose) {
            const uint8_t s0 = srgb[chosen[0]], s1 = srgb[chosen[1]], s2 = srgb[chosen[2]];
            k = m_matcher.Nearest(s0, s1, s2);
            if (kGuarded) {
                const uint8_t near = m_linear.Nearest(s0, s1, s2);
                int64_t mine = 0, best = 0;
                for (int c = 0; c < 3; ++c) {
                    const int64_t a = chosen[c] - measured[k][c], b = chosen[c] - measured[near][c];
                    mine += a * a;
                    best += b * b;
                }
                if (mine * kGuardSquared[0] > best * kGuardSquared[1]) k = near;
            }
        } else {
            k = static_cast<uint8_t>(fixed);
            v = Load(measured[k]);
        }
        row.indices[x] = k;
        const V4 err = v - Load(measured[k]);
        // v x weight is worked out while the colour is being found
        c1 = kFull ? c2 + v * next1 - Load(nextShare[k]) : c2 + err * next1;
        c2 = err * next2;
        for (uint32_t t = 0; t < below; ++t) {
            int32_t* cell = row.tapAt[t] + 4 * x;
            Store(cell, Load(cell) + err * weight[t]);
        }
    };
    // The last of the rows reports how far it has come to the unit below, and the first
    // waits on the last row of the unit above.
    const size_t lag = count == 2 ? band.lag : 0;
    for (size_t start = 0; start < w + lag; start += kPublishEvery) {
        const size_t end = start + kPublishEvery < w + lag ? start + kPublishEvery : w + lag;
        const size_t ahead = start < w ? start + band.lag + kPublishEvery : 0;
        if (!m_wave.Step(unit, start > lag ? start - lag : 0, ahead)) return false;
        if (count == 1) {
            prepare(rows[0], start, end);
            for (size_t i = start; i < end; ++i) step(rows[0], carry1[0], carry2[0], i);
            continue;
        }
        if (start < w) prepare(rows[0], start, end < w ? end : w);
        if (end > lag) prepare(rows[1], start > lag ? start - lag : 0, end - lag);
        for (size_t i = start; i < end; ++i) {
            if (i < w) step(rows[0], carry1[0], carry2[0], i);
            if (i >= lag) step(rows[1], carry1[1], carry2[1], i - lag);
        }
    }
    m_wave.Finish(unit);
    return true;
}

CStatus CColourDiffusion::Run(const uint8_t* pixels, ptrdiff_t pixelStride, uint8_t* indices, ptrdiff_t indexStride,
                              size_t rows) {
    // Rows in pairs, unless they alternate direction (a reversed row needs all of the one above).
    const size_t unit = m_how.serpentine ? 1 : 2;
    const uint64_t units = (rows + unit - 1) / unit;
    SBand band{pixels, pixelStride, indices, indexStride, m_row, rows, unit, size_t{2} * m_reach + 2, m_unit};
    std::atomic<bool> failed{false};
    auto work = [this, &band, &failed](uint64_t u) {
        try {
            const size_t y = band.first + static_cast<size_t>(u - band.firstUnit) * band.unit;
            const size_t count = band.first + band.rows - y < band.unit ? band.first + band.rows - y : band.unit;
            // the cases of the innermost loop, each built without the tests of the others
            using FRun = bool (CColourDiffusion::*)(const SBand&, uint64_t, size_t, size_t);
            static constexpr FRun kRuns[8] = {
                &CColourDiffusion::RunRows<false, false, false>, &CColourDiffusion::RunRows<false, false, true>,
                &CColourDiffusion::RunRows<false, true, false>,  &CColourDiffusion::RunRows<false, true, true>,
                &CColourDiffusion::RunRows<true, false, false>,  &CColourDiffusion::RunRows<true, false, true>,
                &CColourDiffusion::RunRows<true, true, false>,   &CColourDiffusion::RunRows<true, true, true>};
            const size_t which = size_t{m_shift != 0} * 4 + size_t{m_how.strength == kFullStrength} * 2 + size_t{m_guarded};
            (this->*kRuns[which])(band, u, y, count);
        } catch (const std::bad_alloc&) {
            failed.store(true);
            m_wave.GiveUp();
        }
    };
    m_wave.Run(units, work);
    m_unit += units;
    if (failed.load()) return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the colour dither");
    m_row += rows;
    return CStatus::Success();
}

}  // namespace tbd
