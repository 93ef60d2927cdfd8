#include "PaletteOrdered.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "GrayLevels.h"
#include "MapRank.h"
#include "SpinPause.h"

namespace tbd {
namespace {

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
    m_threads = how.threads == 0 ? 1 : how.threads;
    m_count = how.palette->count;
    m_gamut = how.gamut;
    m_darkest = DarkestEntry(*how.palette);
    m_lightest = LightestEntry(*how.palette);
    m_length = cells < 64 ? cells : 64;
    const uint16_t* linear = Linear16OfSrgb();
    int64_t luminance[256];
    for (uint32_t k = 0; k < m_count; ++k) {
        const SColour c = how.palette->measured[k];
        m_measured[k][0] = linear[c.r];
        m_measured[k][1] = linear[c.g];
        m_measured[k][2] = linear[c.b];
        luminance[k] = int64_t{13933} * m_measured[k][0] + int64_t{46871} * m_measured[k][1] + int64_t{4732} * m_measured[k][2];
        m_lightestFirst[k] = static_cast<uint8_t>(k);
    }
    m_few = m_fewInks.Start(*how.palette, how.space, m_measured);
    std::stable_sort(m_lightestFirst, m_lightestFirst + m_count,
                     [&](uint8_t a, uint8_t b) { return luminance[a] > luminance[b]; });
    m_lightWord = 0;
    for (uint32_t o = 0; o < 8 && o < m_count; ++o) m_lightWord |= uint64_t{m_lightestFirst[o]} << (8 * o);
    st = AllocateBuffer(uint64_t{map.height} * width, m_places);
    if (!st.ok()) return st;
    const int64_t t = cells, n = m_length, s = how.strength;
    for (uint32_t phase = 0; phase < map.height; ++phase)
        for (size_t x = 0; x < width; ++x) {
            const int64_t rank = MapRank(map, static_cast<uint32_t>(x % map.width), phase);
            const int64_t j = n * (kFullStrength * t + s * (2 * rank + 1 - t)) / (2 * t * kFullStrength);
            m_places.get()[phase * width + x] = static_cast<uint8_t>(j < n ? j : n - 1);
        }
    // A few-ink word of 0 is a plan not made yet: their room comes zeroed, and from calloc, so
    // that pages the picture's colours never reach stay untouched (fresh mappings are zeros).
    m_planRoom.reset();
    m_wordRoom.reset(m_few ? static_cast<uint64_t*>(std::calloc(kGridPoints, sizeof(uint64_t))) : nullptr);
    if (m_few && !m_wordRoom) return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the palette's plans");
    if (!m_few && !(st = AllocateBuffer(uint64_t{kGridPoints} * m_length + 63, m_planRoom)).ok()) return st;
    m_ready.reset(new (std::nothrow) std::atomic<uint64_t>[kWords]);
    m_taken.reset(new (std::nothrow) std::atomic<uint64_t>[kWords]);
    if (!m_ready || !m_taken) return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the palette's plans");
    m_plans = m_few ? reinterpret_cast<uint8_t*>(m_wordRoom.get())
                    : m_planRoom.get() + (64 - reinterpret_cast<uintptr_t>(m_planRoom.get()) % 64) % 64;
    for (uint32_t i = 0; i < kWords; ++i) {
        m_ready[i].store(0, std::memory_order_relaxed);
        m_taken[i].store(0, std::memory_order_relaxed);
    }
    m_width = width;
    m_phases = map.height;
    m_row = 0;
    return CStatus::Success();
}

void CPaletteOrdered::MakePlan(uint32_t key) {
    // One thread makes a grid point's plan; the others wait the microseconds it takes (a batch
    // of them), spinning a moment, then yielding to a maker that has lost its processor.
    const uint64_t bit = uint64_t{1} << (key % 64);
    if ((m_taken[key / 64].fetch_or(bit, std::memory_order_acquire) & bit) != 0) {
        auto given = [&] { return (m_taken[key / 64].load(std::memory_order_acquire) & bit) == 0; };
        while (!Ready(key)) {
            if (given()) return MakePlan(key);  // its maker failed
            if (!SpinUntil([&] { return Ready(key) || given(); })) std::this_thread::yield();
        }
        return;
    }
    try {
        Plans(&key, 1);
    } catch (...) {
        m_taken[key / 64].fetch_and(~bit, std::memory_order_release);
        throw;
    }
    m_ready[key / 64].fetch_or(bit, std::memory_order_release);
}

void CPaletteOrdered::MakePlans(const uint32_t* keys, size_t count) {
    uint32_t mine[kBatch] = {};
    size_t n = 0;
    for (size_t i = 0; i < count && n < kBatch; ++i) {
        const uint32_t key = keys[i];
        const uint64_t bit = uint64_t{1} << (key % 64);
        if (!Ready(key) && (m_taken[key / 64].fetch_or(bit, std::memory_order_acquire) & bit) == 0) mine[n++] = key;
    }
    try {
        Plans(mine, n);
    } catch (...) {
        for (size_t i = 0; i < n; ++i) m_taken[mine[i] / 64].fetch_and(~(uint64_t{1} << (mine[i] % 64)), std::memory_order_release);
        throw;
    }
    for (size_t i = 0; i < n; ++i) m_ready[mine[i] / 64].fetch_or(uint64_t{1} << (mine[i] % 64), std::memory_order_release);
}

void CPaletteOrdered::Plans(const uint32_t* keys, size_t count) {
    const uint16_t* linear = Linear16OfSrgb();
    const uint8_t* srgb = SrgbOfLinear16();
    struct SChain {
        int32_t goal[3], error[3], low[3], high[3];
        uint32_t times[256];
        bool pure;  // black or white: the darkest or lightest entry throughout
    };
    SChain chains[kBatch];
    for (size_t n = 0; n < count; ++n) {
        SChain& ch = chains[n];
        const uint32_t key = keys[n];
        const uint32_t steps[3] = {key / 4225, key / 65 % 65, key % 65};
        const uint32_t grid[3] = {GridColour(steps[0]), GridColour(steps[1]), GridColour(steps[2])};
        for (int c = 0; c < 3; ++c) {
            ch.error[c] = 0;
            ch.low[c] = 0;
            ch.high[c] = 65535;
        }
        if (m_gamut != nullptr) {
            m_gamut->Linear16(static_cast<uint8_t>(grid[0]), static_cast<uint8_t>(grid[1]), static_cast<uint8_t>(grid[2]),
                              ch.goal);
            for (int c = 0; c < 3; ++c) {
                ch.low[c] = m_gamut->low[c];
                ch.high[c] = m_gamut->high[c];
            }
        } else {
            for (int c = 0; c < 3; ++c) ch.goal[c] = linear[grid[c]];
        }
        std::memset(ch.times, 0, sizeof ch.times[0] * m_count);  // only the palette's are read
        const bool black = key == 0, white = key == kGridPoints - 1;
        ch.pure = black || white;
        if (ch.pure) ch.times[black ? m_darkest : m_lightest] = m_length;
    }
    static_assert(kBatch <= CFewInkChains::kChains, "a batch is one run of the few-ink chains");
    if (m_few) {
        CFewInkChains::SChains few{};
        few.count = count;
        for (int c = 0; c < 3; ++c) {
            few.low[c] = chains[0].low[c];
            few.high[c] = chains[0].high[c];
            for (size_t n = 0; n < count; ++n) few.goal[c][n] = chains[n].goal[c];
        }
        for (size_t n = 0; n < count; ++n) few.times[n] = chains[n].pure ? nullptr : chains[n].times;
        if (count > 0) m_fewInks.Run(few, m_length);
    } else {
    for (uint32_t i = 0; i < m_length; ++i)
        for (size_t n = 0; n < count; ++n) {
            SChain& ch = chains[n];
            if (ch.pure) continue;
            uint8_t a[3];
            for (int c = 0; c < 3; ++c) {
                const int32_t v = ch.goal[c] + ch.error[c];
                a[c] = srgb[v < ch.low[c] ? ch.low[c] : (v > ch.high[c] ? ch.high[c] : v)];
            }
            const uint8_t k = m_matcher.Nearest(a[0], a[1], a[2]);
            ++ch.times[k];
            for (int c = 0; c < 3; ++c) ch.error[c] += ch.goal[c] - m_measured[k][c];
        }
    }
    if (m_few) {
        for (size_t n = 0; n < count; ++n) {
            uint64_t ends = 0;  // a word in the machine's own order: byte o is bits 8 o up
            uint32_t end = 0;
            for (uint32_t o = 0; o < 8; ++o) {
                if (o < m_count) end += chains[n].times[m_lightestFirst[o]];
                ends |= uint64_t{o < m_count ? end : 0x7Fu} << (8 * o);
            }
            __atomic_store_n(reinterpret_cast<uint64_t*>(m_plans) + keys[n], ends, __ATOMIC_RELAXED);
        }
        return;
    }
    for (size_t n = 0; n < count; ++n) {
        uint8_t* plan = m_plans + size_t{keys[n]} * m_length;
        for (uint32_t o = 0, colours = m_count; o < colours; ++o) {
            const uint8_t k = m_lightestFirst[o];
            std::memset(plan, k, chains[n].times[k]);
            plan += chains[n].times[k];
        }
    }
}

const uint8_t* CPaletteOrdered::PlanOf(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t key = Key(r, g, b);
    if (!Ready(key)) MakePlan(key);
    if (!m_few) return m_plans + size_t{key} * m_length;
    for (uint32_t j = 0; j < m_length; ++j) m_entries[j] = Entry<true>(key, j);
    return m_entries;
}

void CPaletteOrdered::RunColumns(const uint8_t* pixels, ptrdiff_t pixelStride, uint8_t* indices, ptrdiff_t indexStride,
                                 size_t rows, size_t from, size_t to) {
    if (m_few)
        RunColumnsOf<true>(pixels, pixelStride, indices, indexStride, rows, from, to);
    else
        RunColumnsOf<false>(pixels, pixelStride, indices, indexStride, rows, from, to);
}

// Everything it reads is a local, so the stores to `out` make the compiler reload nothing.
template <size_t kOne>
size_t CPaletteOrdered::RunMade(const uint8_t* row, const uint8_t* places, uint8_t* out, size_t x, size_t to,
                                const uint64_t* words, uint64_t light) {
    for (const uint8_t* p = row + 3 * x; x < to; ++x, p += 3) {
        const uint64_t ends = Word(words, Key(p[kOne], p[1], p[2 - kOne]));
        if (ends == 0) break;
        out[x] = Pick(light, ends, places[x]);
    }
    return x;
}

template <bool kFewInks>
void CPaletteOrdered::RunColumnsOf(const uint8_t* pixels, ptrdiff_t pixelStride, uint8_t* indices, ptrdiff_t indexStride,
                                   size_t rows, size_t from, size_t to) {
    const size_t one = m_order == EChannelOrder::Rgb ? 0 : 2, three = 2 - one;
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* places = m_places.get() + ((m_row + y) % m_phases) * m_width;
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pixelStride;
        uint8_t* out = indices + static_cast<ptrdiff_t>(y) * indexStride;
        // A pixel whose plan is not made yet waits, with its key, until a batch of such plans is
        // made side by side (a plan another thread is making is waited for then).
        uint32_t missing[kBatch], waitingKey[kWaiting];
        size_t count = 0, waiting = 0, waitingX[kWaiting];
        auto flush = [&] {
            MakePlans(missing, count);
            for (size_t i = 0; i < waiting; ++i) {
                if (!Ready(waitingKey[i])) MakePlan(waitingKey[i]);
                out[waitingX[i]] = Entry<kFewInks>(waitingKey[i], places[waitingX[i]]);
            }
            count = waiting = 0;
        };
        const uint64_t* words = Words();
        for (size_t x = from; x < to; ++x) {
            if (kFewInks) {
                x = one == 0 ? RunMade<0>(row, places, out, x, to, words, m_lightWord)
                             : RunMade<2>(row, places, out, x, to, words, m_lightWord);
                if (x == to) break;
            }
            const uint8_t* p = row + 3 * x;
            const uint32_t key = Key(p[one], p[1], p[three]);
            if (!kFewInks && Ready(key)) {
                out[x] = Entry<kFewInks>(key, places[x]);
                continue;
            }
            if (count == 0 || missing[count - 1] != key) missing[count++] = key;
            waitingKey[waiting] = key;
            waitingX[waiting++] = x;
            if (count == kBatch || waiting == kWaiting) flush();
        }
        if (waiting > 0) flush();
    }
}

CStatus CPaletteOrdered::Run(const uint8_t* pixels, ptrdiff_t pixelStride, uint8_t* indices, ptrdiff_t indexStride,
                             size_t rows) {
    // The threads take columns: parts of the picture far apart, whose colours (and so plans)
    // differ, where neighbouring rows would want the same plans at the same time. A thread is
    // worth its share for some thousands of pixels. The columns go in strips, four a thread,
    // each taken by the next thread free: a thread that lost its processor for a while, or
    // whose colours lacked more plans, holds up the band by a strip at most.
    const size_t area = rows * m_width;
    unsigned threads = m_threads;
    if (area < size_t{16384} * threads) threads = static_cast<unsigned>(area / 16384 > 1 ? area / 16384 : 1);
    threads = m_team.Prepare(threads);
    const size_t strips = threads > 1 ? size_t{4} * threads : 1;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto share = [&](unsigned) {
        try {
            for (size_t s = next.fetch_add(1, std::memory_order_relaxed); s < strips; s = next.fetch_add(1, std::memory_order_relaxed))
                RunColumns(pixels, pixelStride, indices, indexStride, rows, m_width * s / strips, m_width * (s + 1) / strips);
        } catch (const std::bad_alloc&) {
            failed.store(true);
        }
    };
    m_team.Run(threads, share);
    if (failed.load()) return CStatus::Fail(EStatus::OutOfMemory, "out of memory for the palette's plans");
    m_row += rows;
    return CStatus::Success();
}

}  // namespace tbd
