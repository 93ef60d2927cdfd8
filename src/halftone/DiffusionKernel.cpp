#include "DiffusionKernel.h"

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "Buffer.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TBD_SPIN_PAUSE() _mm_pause()
#else
#define TBD_SPIN_PAUSE() std::this_thread::yield()
#endif

namespace tbd {
namespace {

constexpr int kMargin = 4;             // error cells kept on either side of a row, for the taps
constexpr uint32_t kPublishEvery = 64;  // pixels between progress reports of a row

// floor((e + divisor / 2) / divisor) for the errors a pixel can gather (|e| <= 255 x divisor),
// as a multiply and a shift: e is moved up by 256 x divisor to be positive, and the division
// by the divisor becomes a multiplication by its rounded-up reciprocal in 2^-40, exact for
// every numerator below 2^20.
struct SDivider {
    uint32_t divisor;
    int64_t bias;
    uint64_t reciprocal;
    explicit SDivider(uint32_t d)
        : divisor(d), bias(int64_t{256} * d + d / 2), reciprocal(((uint64_t{1} << 40) + d - 1) / d) {}
    int32_t Quotient(int32_t e) const {
        const uint64_t n = static_cast<uint64_t>(e + bias);
        return static_cast<int32_t>((n * reciprocal) >> 40) - 256;
    }
};

// The error rows of the picture: `ring` rows of width + 2 x kMargin cells, row y at y % ring.
class CErrorRows {
public:
    CStatus Allocate(size_t width, size_t ring) {
        m_stride = width + 2 * kMargin;
        m_ring = ring;
        return AllocateBuffer(m_stride * ring, sizeof(int32_t), m_cells);
    }
    int32_t* Row(size_t y) const { return BufferAs<int32_t>(m_cells) + (y % m_ring) * m_stride + kMargin; }
    void Clear(size_t y, size_t width) const {
        int32_t* r = Row(y) - kMargin;
        for (size_t i = 0; i < width + 2 * kMargin; ++i) r[i] = 0;
    }

private:
    ByteBuffer m_cells;
    size_t m_stride = 0, m_ring = 1;
};

struct SJob {
    const SDiffusionMatrix* matrix;
    SDivider divider;
    const uint8_t* gray;
    uint8_t* out;
    size_t width, rows;
    bool serpentine;
    uint8_t white, black;
    CErrorRows errors;
    size_t lag;  // pixels a row keeps behind the row above
    // Per thread slot: (row << 32) | pixels finished in that row; rows only grow, so a larger
    // value means the row asked about is finished.
    std::vector<std::atomic<uint64_t>>* progress;
    unsigned threads;
};

// Waits until row y's pixels [0, needed) are finished (y < 0: nothing to wait for).
void WaitFor(const SJob& job, int64_t y, size_t needed, uint64_t& seen) {
    if (y < 0 || job.threads == 1) return;
    const uint64_t want = (static_cast<uint64_t>(y) << 32) | needed;
    if (seen >= want) return;
    std::atomic<uint64_t>& slot = (*job.progress)[static_cast<size_t>(y) % job.threads];
    for (unsigned spins = 0; (seen = slot.load(std::memory_order_acquire)) < want; ++spins) {
        if (spins < 4096) {
            TBD_SPIN_PAUSE();
        } else {
            std::this_thread::yield();
        }
    }
}

void RunRow(const SJob& job, size_t y) {
    const SDiffusionMatrix& m = *job.matrix;
    const bool backwards = job.serpentine && (y % 2 == 1);
    const size_t w = job.width;
    job.errors.Clear(y + 2, w);  // its first user is this row
    int32_t* const here = job.errors.Row(y);
    // Where each tap lands, relative to the pixel: the error rows have margins wide enough
    // for any tap, so shares that fall outside the picture land there and are never read.
    int32_t* tapBase[12];
    int32_t weights[12];
    for (uint32_t t = 0; t < m.tapCount; ++t) {
        const SDiffusionTap& tap = m.taps[t];
        tapBase[t] = job.errors.Row(y + tap.dy) + (backwards ? -tap.dx : tap.dx);
        weights[t] = tap.weight;
    }
    const uint8_t* gray = job.gray + y * w;
    uint8_t* out = job.out + y * w;
    std::atomic<uint64_t>* mine = job.threads > 1 ? &(*job.progress)[y % job.threads] : nullptr;
    uint64_t seen = 0;
    const int64_t above = static_cast<int64_t>(y) - 1;
    for (size_t start = 0; start < w; start += kPublishEvery) {
        if (mine != nullptr) {
            const size_t ahead = start + job.lag + kPublishEvery;
            WaitFor(job, above, ahead < w ? ahead : w, seen);
            mine->store((uint64_t{y} << 32) | start, std::memory_order_release);
        }
        const size_t end = start + kPublishEvery < w ? start + kPublishEvery : w;
        for (size_t i = start; i < end; ++i) {
            const size_t x = backwards ? w - 1 - i : i;
            int32_t v = gray[x] + job.divider.Quotient(here[x]);
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            const bool white = v >= 128;
            out[x] = white ? job.white : job.black;
            const int32_t e = white ? v - 255 : v;
            for (uint32_t t = 0; t < m.tapCount; ++t) tapBase[t][x] += e * weights[t];
        }
    }
    if (mine != nullptr) mine->store((uint64_t{y} << 32) | w, std::memory_order_release);
}

}  // namespace

CStatus DitherDiffusion(const SDiffusionMatrix& matrix, const uint8_t* gray, uint8_t* out, size_t width, size_t rows,
                        bool serpentine, bool invert, unsigned threads) {
    if (serpentine || threads == 0) threads = 1;  // a reversed row needs all of the row above
    if (threads > rows) threads = rows == 0 ? 1 : static_cast<unsigned>(rows);
    SJob job{&matrix, SDivider(matrix.divisor), gray, out, width, rows, serpentine,
             static_cast<uint8_t>(invert ? 0 : 255), static_cast<uint8_t>(invert ? 255 : 0), CErrorRows(), 0, nullptr,
             threads};
    int reach = 0;
    for (uint32_t t = 0; t < matrix.tapCount; ++t) {
        const int d = matrix.taps[t].dx < 0 ? -matrix.taps[t].dx : matrix.taps[t].dx;
        if (d > reach) reach = d;
    }
    // A row reads a cell once the row above has passed it by `reach`, and two rows never
    // write the same cell at once while they stay 2 x reach + 1 apart.
    job.lag = static_cast<size_t>(2 * reach + 2);
    CStatus st = job.errors.Allocate(width, threads + 3);
    if (!st.ok()) return st;
    job.errors.Clear(0, width);
    job.errors.Clear(1, width);
    if (threads == 1) {
        for (size_t y = 0; y < rows; ++y) RunRow(job, y);
        return CStatus::Success();
    }
    std::vector<std::atomic<uint64_t>> progress(threads);
    for (auto& p : progress) p.store(0);
    job.progress = &progress;
    // The helpers wait for the word to go: each row waits for the one above, so either all
    // of them run or none does.
    std::atomic<int> go{0};
    std::vector<std::thread> pool;
    try {
        pool.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back([&job, &go, t] {
                int word;
                while ((word = go.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
                if (word < 0) return;
                for (size_t y = t; y < job.rows; y += job.threads) RunRow(job, y);
            });
    } catch (...) {
        go.store(-1, std::memory_order_release);
        for (auto& th : pool) th.join();
        job.threads = 1;
        for (size_t y = 0; y < rows; ++y) RunRow(job, y);
        return CStatus::Success();
    }
    go.store(1, std::memory_order_release);
    for (size_t y = 0; y < rows; y += threads) RunRow(job, y);
    for (auto& th : pool) th.join();
    return CStatus::Success();
}

}  // namespace tbd
