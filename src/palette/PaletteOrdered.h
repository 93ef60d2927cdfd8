// Ordered dithering of colour pictures to any palette, as a pattern dither: each colour gets
// a plan of N = min(T, 64) palette colours (T: the map's cells) whose mix in linear light
// comes nearest to it, and a pixel takes the plan's colour at its cell's place in the map.
//
// The plan of a colour with linear light g (1/65535 steps per channel), error e = 0:
//   N times: a = g + e clamped to 0..65535; the colour k nearest (match space, measured
//   colours) to the 8-bit sRGB colour of a joins the plan; e += g - linear16(measured_k);
// then the plan is sorted lightest first (luminance 13933 R + 46871 G + 4732 B of the
// measured linear light, equal ones by index), so that the map's low ranks, which a gray
// rule whitens first, take the light colours. A pixel of rank M takes plan entry
//   j = floor(N (65536 T + strength (2 M + 1 - T)) / (2 T 65536)),
// strength in 1/65536: at full strength the entries spread evenly over the map, at 0 every
// pixel takes the middle one.
// Plans are made for colours on a grid of 65 steps per channel, (c + 2) / 4 (integer
// division), at min(4 step, 255); black's plan is the darkest entry alone and white's the
// lightest, so that black and white stay pure, and black, white and the pure primaries are exact, and kept
// for the picture: a picture pays for the grid points it uses. Up to `threads` threads share
// the columns of a band, and the plans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>

#include "Buffer.h"
#include "ColourMatcher.h"
#include "FewInkChains.h"
#include "GamutMap.h"
#include "GrayRules.h"
#include "Palette.h"
#include "Status.h"
#include "ThresholdMaps.h"
#include "WorkerTeam.h"

namespace tbd {

struct SPaletteOrdered {
    const SThresholdMap* map = nullptr;
    const SDevicePalette* palette = nullptr;
    EMatchSpace space = EMatchSpace::Linear;
    uint32_t strength = 65536;  // in 1/65536: kFullStrength
    EChannelOrder order = EChannelOrder::Rgb;
    unsigned threads = 1;
    // When given: g is the grid colour moved into the inks, and a is clamped to the inks'
    // range of each channel.
    const CGamutTable* gamut = nullptr;
};

class CPaletteOrdered {
public:
    CStatus Start(const SPaletteOrdered& how, size_t width);
    // The next `rows` rows of `width` pixels of three bytes, `pixelStride` bytes apart, into as
    // many rows of palette indices, `indexStride` apart.
    CStatus Run(const uint8_t* pixels, ptrdiff_t pixelStride, uint8_t* indices, ptrdiff_t indexStride, size_t rows);
    // The same on rows back to back.
    CStatus Run(const uint8_t* pixels, uint8_t* indices, size_t rows) {
        return Run(pixels, static_cast<ptrdiff_t>(3 * m_width), indices, static_cast<ptrdiff_t>(m_width), rows);
    }

    // The plan of an 8-bit colour's grid point (PlanLength() entries), for tests.
    const uint8_t* PlanOf(uint8_t r, uint8_t g, uint8_t b);
    uint32_t PlanLength() const { return m_length; }

private:
    static constexpr uint32_t kGridPoints = 65 * 65 * 65, kWords = (kGridPoints + 63) / 64;
    static uint32_t Key(uint32_t r, uint32_t g, uint32_t b) { return ((r + 2) >> 2) * 4225 + ((g + 2) >> 2) * 65 + ((b + 2) >> 2); }
    bool Ready(uint32_t key) const {
        return (m_ready[key / 64].load(std::memory_order_acquire) >> (key % 64) & 1) != 0;
    }
    // With few colours a plan is kept as where each colour's run ends, lightest first, a byte
    // each in a word (0x7F past the palette's): entry j is the colour of the first run ending
    // beyond j, found by comparing j with all eight bytes at once. Elsewhere the entries.
    // A made word is never 0 (the palette's last run ends at the plan's length), so a pixel
    // reads its plan's word alone, whole (it is stored whole), and 0 tells it is not made yet.
    static uint64_t Word(const uint64_t* words, uint32_t key) { return __atomic_load_n(words + key, __ATOMIC_RELAXED); }
    // The colour of entry j of a plan of few colours, m_lightestFirst as `light`'s bytes.
    static uint8_t Pick(uint64_t light, uint64_t ends, uint32_t j) {
        const uint64_t high = 0x8080808080808080u, past = ((j * 0x0101010101010101u) | high) - ends;
        return static_cast<uint8_t>(light >> (__builtin_ctzll(~past & high) & 56));
    }
    const uint64_t* Words() const { return reinterpret_cast<const uint64_t*>(m_plans); }
    template <bool kFewInks>
    uint8_t Entry(uint32_t key, uint32_t j) const {
        if (!kFewInks) return m_plans[size_t{key} * m_length + j];
        return Pick(m_lightWord, Word(Words(), key), j);
    }
    // The pixels of a row from x on whose few-ink plans are made, into `out`; where the first
    // that lacks its plan is (or `to`). kOne: the offset of red.
    template <size_t kOne>
    static size_t RunMade(const uint8_t* row, const uint8_t* places, uint8_t* out, size_t x, size_t to,
                          const uint64_t* words, uint64_t light);
    template <bool kFewInks>
    void RunColumnsOf(const uint8_t* pixels, ptrdiff_t pixelStride, uint8_t* indices, ptrdiff_t indexStride, size_t rows,
                      size_t from, size_t to);
    uint8_t m_entries[64] = {};  // PlanOf's answer with few colours
    void MakePlan(uint32_t key);
    // Makes the plans of up to kBatch grid points not made yet and not being made by another
    // thread, side by side: a plan is a chain of 64 lookups each waiting on the one before, so
    // several chains at once keep the processor busy where one leaves it waiting.
    static constexpr size_t kBatch = 8, kWaiting = 64;
    void MakePlans(const uint32_t* keys, size_t count);
    // The plans of keys already claimed (their taken bits set), into place.
    void Plans(const uint32_t* keys, size_t count);
    void RunColumns(const uint8_t* pixels, ptrdiff_t pixelStride, uint8_t* indices, ptrdiff_t indexStride, size_t rows,
                    size_t from, size_t to);

    CFewInkChains m_fewInks;
    bool m_few = false;  // the chains are m_fewInks', not the matcher's
    CColourMatcher m_matcher;
    CWorkerTeam m_team;
    EChannelOrder m_order = EChannelOrder::Rgb;
    unsigned m_threads = 1;
    uint32_t m_length = 1;
    int32_t m_measured[256][3] = {};
    uint8_t m_lightestFirst[256] = {};
    uint64_t m_lightWord = 0;  // with few colours: m_lightestFirst[o] in bits 8 o up
    uint32_t m_count = 0;
    const CGamutTable* m_gamut = nullptr;
    uint8_t m_darkest = 0, m_lightest = 0;
    size_t m_width = 0, m_phases = 1, m_row = 0;
    ByteBuffer m_places;  // per row phase of the map, each column's plan entry
    // The plans of all grid points, one after another (one cache line each at 64 entries);
    // the room is taken whole, as a mapping of its own, and touched only where a picture's
    // colours are; the few inks' words are a room of their own.
    ByteBuffer m_planRoom;
    struct CFree {
        void operator()(uint64_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint64_t[], CFree> m_wordRoom;
    uint8_t* m_plans = nullptr;
    std::unique_ptr<std::atomic<uint64_t>[]> m_ready;   // a bit per grid point: its plan is made
    std::unique_ptr<std::atomic<uint64_t>[]> m_taken;   // and: a thread is making it
};

}  // namespace tbd
