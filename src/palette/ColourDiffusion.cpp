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
    uint8_t* indices;
    size_t first, rows;  // the band's first row of the picture, and its count
    unsigned threads;
    size_t lag;  // pixels a row keeps behind the row above
    // per thread: (row << 32) | pixels finished in that row; rows only grow
    SProgress* progress;
    std::atomic<bool>* failed;
};

namespace {

// Waits until row y's pixels [0, needed) are done; false if another thread failed.
bool WaitFor(const CColourDiffusion::SBand& band, size_t y, size_t needed, uint64_t& seen) {
    const uint64_t want = uint64_t{y} << 32 | needed;
    if (seen >= want) return true;
    std::atomic<uint64_t>& slot = band.progress[(y - band.first) % band.threads].done;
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
    m_ring = m_depth + m_how.threads;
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
bool CColourDiffusion::RunRow(const SBand& band, size_t y) {
    const SDiffusionMatrix& m = *m_how.matrix;
    const size_t w = m_width;
    const bool backwards = m_how.serpentine && y % 2 == 1;
    // The row below the deepest tap is first written by this row, and its ring slot's last
    // row is done.
    if (m_depth > 0) std::memset(ErrorRow(y + m_depth) - 3 * m_reach, 0, m_stride * sizeof(int32_t));
    const int32_t* const here = ErrorRow(y);
    // The shares for the next two pixels of this row ride along in registers; the others go
    // to the rows below.
    int32_t* tapAt[12];
    int32_t weight[12];
    uint32_t below = 0;
    for (uint32_t t = 0; t < m.tapCount; ++t) {
        const SDiffusionTap& tap = m.taps[t];
        if (tap.dy == 0) continue;
        const int dx = backwards ? -tap.dx : tap.dx;
        tapAt[below] = ErrorRow(y + tap.dy) + 3 * dx;
        weight[below++] = tap.weight;
    }
    const uint16_t* linear = Linear16OfSrgb();
    const uint8_t* srgb = SrgbOfLinear16();
    const size_t first = m_how.order == EChannelOrder::Rgb ? 0 : 2, third = 2 - first;
    const bool full = m_how.strength == kFullStrength;
    const int64_t strength = m_how.strength;
    const uint8_t* pixels = band.pixels + (y - band.first) * 3 * w;
    uint8_t* indices = band.indices + (y - band.first) * w;
    std::atomic<uint64_t>* mine = band.threads > 1 ? &band.progress[(y - band.first) % band.threads].done : nullptr;
    const bool waits = mine != nullptr && y > band.first;
    uint64_t seen = 0;
    int32_t carry1[3] = {0, 0, 0}, carry2[3] = {0, 0, 0};
    for (size_t start = 0; start < w; start += kPublishEvery) {
        if (mine != nullptr) {
            const size_t ahead = start + band.lag + kPublishEvery;
            if (waits && !WaitFor(band, y - 1, ahead < w ? ahead : w, seen)) return false;
            mine->store(uint64_t{y} << 32 | start, std::memory_order_release);
        }
        const size_t end = start + kPublishEvery < w ? start + kPublishEvery : w;
        for (size_t i = start; i < end; ++i) {
            const size_t x = backwards ? w - 1 - i : i;
            const uint8_t* p = pixels + 3 * x;
            const int32_t* e = here + 3 * x;
            int32_t v[3];
            const uint8_t in[3] = {p[first], p[1], p[third]};
            for (int c = 0; c < 3; ++c) {
                const uint64_t n = static_cast<uint64_t>(e[c] + carry1[c] + m_bias);
                const int32_t q = static_cast<int32_t>(kShift ? n >> m_shift : (n * m_reciprocal) >> 40) - 65536;
                const int32_t value = linear[in[c]] + q;
                v[c] = value < 0 ? 0 : (value > 65535 ? 65535 : value);
            }
            const uint8_t k = m_matcher.Nearest(srgb[v[0]], srgb[v[1]], srgb[v[2]]);
            indices[x] = k;
            int32_t err[3];
            if (full) {
                for (int c = 0; c < 3; ++c) {
                    err[c] = v[c] - m_measured[k][c];
                    // v x weight is worked out while the colour is being found
                    carry1[c] = carry2[c] + v[c] * m_next1 - m_nextShare[k][c];
                    carry2[c] = err[c] * m_next2;
                }
            } else {
                for (int c = 0; c < 3; ++c) {
                    err[c] = static_cast<int32_t>(((v[c] - m_measured[k][c]) * strength + 32768) >> 16);
                    carry1[c] = carry2[c] + err[c] * m_next1;
                    carry2[c] = err[c] * m_next2;
                }
            }
            for (uint32_t t = 0; t < below; ++t) {
                int32_t* cell = tapAt[t] + 3 * x;
                for (int c = 0; c < 3; ++c) cell[c] += err[c] * weight[t];
            }
        }
    }
    if (mine != nullptr) mine->store(uint64_t{y} << 32 | w, std::memory_order_release);
    return true;
}

CStatus CColourDiffusion::Run(const uint8_t* pixels, uint8_t* indices, size_t rows) {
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
    SBand band{pixels, indices, m_row, rows, threads, size_t{2} * m_reach + 2, progress.data(), &failed};
    auto share = [this, &band, &failed](unsigned t) {
        try {
            for (size_t y = band.first + t; y < band.first + band.rows; y += band.threads)
                if (!(m_shift != 0 ? RunRow<true>(band, y) : RunRow<false>(band, y))) return;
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
