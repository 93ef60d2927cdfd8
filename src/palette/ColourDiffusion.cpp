#include "ColourDiffusion.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "GrayLevels.h"
#include "SpinPause.h"


namespace tbd {

constexpr size_t kPublishEvery = 64;  // pixels between progress reports of a row

// A thread's progress, alone in its cache line: the others read it while it writes.
struct alignas(64) SProgress {
    std::atomic<uint64_t> done{0};
};

// One band's work: its rows, and where each thread's row has got to.
struct CColourDiffusion::SBand {
    const uint8_t* pixels;
    ptrdiff_t pixelStride;
    uint8_t* indices;
    ptrdiff_t indexStride;
    size_t first, rows;  // the band's first row of the picture, and its count
    size_t unit;         // rows a thread runs side by side: 1, or 2
    unsigned threads;
    size_t lag;  // pixels a row keeps behind the row above
    // per thread: (row << 32) | pixels finished in that row; rows only grow
    SProgress* progress;
    std::atomic<bool>* failed;
    // Which unit of the band a row is in; the threads take the units in turn.
    size_t Unit(size_t y) const { return (y - first) / unit; }
};

namespace {

// Waits until row y's pixels [0, needed) are done; false if another thread failed.
bool WaitFor(const CColourDiffusion::SBand& band, size_t y, size_t needed, uint64_t& seen) {
    const uint64_t want = uint64_t{y} << 32 | needed;
    if (seen >= want) return true;
    std::atomic<uint64_t>& slot = band.progress[band.Unit(y) % band.threads].done;
    for (unsigned spins = 0; (seen = slot.load(std::memory_order_acquire)) < want; ++spins) {
        if (band.failed->load(std::memory_order_relaxed)) return false;
        if (spins < 4096) {
            SpinPause();
        } else {
            std::this_thread::yield();
        }
    }
    return true;
}

}  // namespace

CStatus CColourDiffusion::Start(const SColourDiffusion& how, size_t width) {
    if (how.matrix == nullptr || how.palette == nullptr || how.matrix->divisor == 0 || how.matrix->divisor > 256 ||
        how.matrix->tapCount > 12 || how.strength > kFullStrength || width > (size_t{1} << 31))
        return CStatus::Fail(EStatus::Internal, "an unusable colour diffusion setup");
    m_how = how;
    m_how.threads = how.serpentine || how.threads == 0 ? 1 : how.threads;  // a reversed row needs all of the row above
    CStatus st = m_matcher.Start(how.palette->measured, how.palette->count, how.space);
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
    }
    for (uint32_t k = 0; k < how.palette->count; ++k) {
        const SColour c = how.palette->measured[k];
        m_measured[k][0] = linear[c.r];
        m_measured[k][1] = linear[c.g];
        m_measured[k][2] = linear[c.b];
        for (int i = 0; i < 3; ++i) m_nextShare[k][i] = m_measured[k][i] * m_next1;
    }
    // floor((E + divisor / 2) / divisor): a shift for the divisors that are powers of two;
    // else a multiply and a shift: E is moved up by 65536 divisors to be positive (|E| <=
    // 65535 divisors), and for numerators below 2^40 / divisor the rounded-up reciprocal in
    // 2^-40 gives the exact quotient.
    const uint32_t d = how.matrix->divisor;
    m_bias = int64_t{65536} * d + d / 2;
    m_reciprocal = ((uint64_t{1} << 40) + d - 1) / d;
    m_shift = 0;
    while ((1u << m_shift) < d) ++m_shift;
    if ((1u << m_shift) != d) m_shift = 0;
    m_width = width;
    m_row = 0;
    m_ring = m_depth + 2 * m_how.threads;  // the rows in flight: two a thread, and those below
    m_stride = (width + 2 * m_reach) * 3;
    st = AllocateBuffer(uint64_t{m_ring} * m_stride, sizeof(int32_t), m_errors);
    if (!st.ok()) return st;
    std::memset(m_errors.get(), 0, m_ring * m_stride * sizeof(int32_t));
    return CStatus::Success();
}

int32_t* CColourDiffusion::ErrorRow(size_t y) const {
    return BufferAs<int32_t>(m_errors) + (y % m_ring) * m_stride + 3 * m_reach;
}

template <bool kShift>
bool CColourDiffusion::RunRows(const SBand& band, size_t y, size_t count) {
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
        int32_t carry1[3], carry2[3];
    } rows[2];
    int32_t weight[12];
    uint32_t below = 0;
    for (size_t r = 0; r < count; ++r) {
        SRow& row = rows[r];
        const size_t ry = y + r;
        row.backwards = m_how.serpentine && ry % 2 == 1;
        // The row below the deepest tap is first written by this row, and its ring slot's
        // last row is done.
        if (m_depth > 0) std::memset(ErrorRow(ry + m_depth) - 3 * m_reach, 0, m_stride * sizeof(int32_t));
        row.here = ErrorRow(ry);
        // The shares for the next two pixels of this row ride along in registers; the others
        // go to the rows below.
        below = 0;
        for (uint32_t t = 0; t < m.tapCount; ++t) {
            const SDiffusionTap& tap = m.taps[t];
            if (tap.dy == 0) continue;
            const int dx = row.backwards ? -tap.dx : tap.dx;
            row.tapAt[below] = ErrorRow(ry + tap.dy) + 3 * dx;
            weight[below++] = tap.weight;
        }
        row.pixels = band.pixels + static_cast<ptrdiff_t>(ry - band.first) * band.pixelStride;
        row.indices = band.indices + static_cast<ptrdiff_t>(ry - band.first) * band.indexStride;
        for (int c = 0; c < 3; ++c) row.carry1[c] = row.carry2[c] = 0;
    }
    const uint16_t* linear = Linear16OfSrgb();
    const uint8_t* srgb = SrgbOfLinear16();
    const size_t first = m_how.order == EChannelOrder::Rgb ? 0 : 2, third = 2 - first;
    const bool full = m_how.strength == kFullStrength;
    const int64_t strength = m_how.strength;
    auto step = [&](SRow& row, size_t i) {
        const size_t x = row.backwards ? w - 1 - i : i;
        const uint8_t* p = row.pixels + 3 * x;
        const int32_t* e = row.here + 3 * x;
        int32_t v[3], base[3];
        const uint8_t in[3] = {p[first], p[1], p[third]};
        if (m_how.gamut != nullptr) {
            m_how.gamut->Linear16(in[0], in[1], in[2], base);
        } else {
            for (int c = 0; c < 3; ++c) base[c] = linear[in[c]];
        }
        for (int c = 0; c < 3; ++c) {
            const uint64_t n = static_cast<uint64_t>(e[c] + row.carry1[c] + m_bias);
            const int32_t q = static_cast<int32_t>(kShift ? n >> m_shift : (n * m_reciprocal) >> 40) - 65536;
            const int32_t value = base[c] + q;
            v[c] = value < m_low[c] ? m_low[c] : (value > m_high[c] ? m_high[c] : value);
        }
        const unsigned sum = unsigned{in[0]} + in[1] + in[2];
        const bool pure = sum == 0 || sum == 765;
        const uint8_t k = pure ? (sum == 0 ? m_darkest : m_lightest) : m_matcher.Nearest(srgb[v[0]], srgb[v[1]], srgb[v[2]]);
        if (pure)
            for (int c = 0; c < 3; ++c) v[c] = m_measured[k][c];
        row.indices[x] = k;
        int32_t err[3];
        if (full) {
            for (int c = 0; c < 3; ++c) {
                err[c] = v[c] - m_measured[k][c];
                // v x weight is worked out while the colour is being found
                row.carry1[c] = row.carry2[c] + v[c] * m_next1 - m_nextShare[k][c];
                row.carry2[c] = err[c] * m_next2;
            }
        } else {
            for (int c = 0; c < 3; ++c) {
                err[c] = static_cast<int32_t>(((v[c] - m_measured[k][c]) * strength + 32768) >> 16);
                row.carry1[c] = row.carry2[c] + err[c] * m_next1;
                row.carry2[c] = err[c] * m_next2;
            }
        }
        for (uint32_t t = 0; t < below; ++t) {
            int32_t* cell = row.tapAt[t] + 3 * x;
            for (int c = 0; c < 3; ++c) cell[c] += err[c] * weight[t];
        }
    };
    // The last of the rows reports how far it has come to the thread of the rows below, and
    // the first waits on the last row of the thread above.
    const size_t last = y + count - 1, lag = count == 2 ? band.lag : 0;
    std::atomic<uint64_t>* mine = band.threads > 1 ? &band.progress[band.Unit(last) % band.threads].done : nullptr;
    const bool waits = mine != nullptr && y > band.first;
    uint64_t seen = 0;
    for (size_t start = 0; start < w + lag; start += kPublishEvery) {
        const size_t end = start + kPublishEvery < w + lag ? start + kPublishEvery : w + lag;
        if (mine != nullptr) {
            const size_t ahead = start + band.lag + kPublishEvery;
            if (waits && start < w && !WaitFor(band, y - 1, ahead < w ? ahead : w, seen)) return false;
            mine->store(uint64_t{last} << 32 | (start > lag ? start - lag : 0), std::memory_order_release);
        }
        if (count == 1) {
            for (size_t i = start; i < end; ++i) step(rows[0], i);
            continue;
        }
        for (size_t i = start; i < end; ++i) {
            if (i < w) step(rows[0], i);
            if (i >= lag) step(rows[1], i - lag);
        }
    }
    if (mine != nullptr) mine->store(uint64_t{last} << 32 | w, std::memory_order_release);
    return true;
}

CStatus CColourDiffusion::Run(const uint8_t* pixels, ptrdiff_t pixelStride, uint8_t* indices, ptrdiff_t indexStride,
                              size_t rows) {
    // Rows in pairs, unless they alternate direction (a reversed row needs all of the one above).
    const size_t unit = m_how.serpentine ? 1 : 2;
    unsigned threads = m_how.threads;
    // A thread is worth its share for a few rows at least.
    if (rows < size_t{4} * threads) threads = static_cast<unsigned>(rows / 4 > 1 ? rows / 4 : 1);
    // The rows wait for each other, so all shares must run at once.
    threads = m_team.Prepare(threads);
    std::atomic<bool> failed{false};
    std::vector<SProgress> progress;
    try {
        progress = std::vector<SProgress>(threads);
    } catch (const std::bad_alloc&) {
        return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the colour dither");
    }
    SBand band{pixels, pixelStride, indices, indexStride, m_row, rows, unit, threads, size_t{2} * m_reach + 2,
               progress.data(), &failed};
    auto share = [this, &band, &failed](unsigned t) {
        try {
            const size_t step = band.unit * band.threads, end = band.first + band.rows;
            for (size_t y = band.first + band.unit * t; y < end; y += step) {
                const size_t count = end - y < band.unit ? end - y : band.unit;
                if (!(m_shift != 0 ? RunRows<true>(band, y, count) : RunRows<false>(band, y, count))) return;
            }
        } catch (const std::bad_alloc&) {
            failed.store(true);
        }
    };
    m_team.Run(threads, share);
    if (failed.load()) return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the colour dither");
    m_row += rows;
    return CStatus::Success();
}

}  // namespace tbd
