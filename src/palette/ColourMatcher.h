// The nearest colour of a palette to any 8-bit sRGB colour, in a chosen space: the colour at
// the least squared distance there, the lowest index among equals - the same answer as
// trying every colour, found by a search structure built once per palette.
//
// The colour cube is cut into cells of 16^3, 8^3 and 4^3 colours. A cell keeps the colours
// that can be nearest somewhere in it: first those whose least distance to the cell (bounded
// below) does not exceed the least greatest distance of any colour to it (bounded above), then
// of those the ones no other is nearer than all over the cell. Each 4^3 cell points to a block
// of the answers of its 64 colours: a shared block of one colour where one is left (in the
// cell or the 8^3 cell around it), else a block of its own whose answers are found, the first
// time each is asked for, by trying the few colours left. A lookup is then two loads without a
// branch to guess. Cells are worked out the first time a colour in them is asked for, so a
// picture pays only for the colours it has.
//
// Several threads may look colours up at once: what they work out is the same whoever does
// it, so it is published with atomic stores, and only handing out a block takes a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ColourSpaces.h"
#include "Palette.h"
#include "Status.h"

namespace tbd {

class CColourMatcher {
public:
    // Searches the `count` colours (1 to 256) in `space`. Not while lookups run.
    CStatus Start(const SColour* colours, uint32_t count, EMatchSpace space);

    // May throw std::bad_alloc the first time a cell is asked for. Inlined into the loops built
    // for several processors too.
    __attribute__((always_inline)) uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) {
        const uint32_t block = m_fine[FineCell(r, g, b)].load(std::memory_order_acquire);
        const uint8_t answer = m_answers[size_t{block} * 64 + InFine(r, g, b)].load(std::memory_order_relaxed);
        if (block != kUnknownBlock && answer != m_unknownAnswer) return answer;
        return Resolve(r, g, b);
    }

    uint32_t Count() const { return m_count; }
    EMatchSpace Space() const { return m_space; }

private:
    // Block 0 stands for cells not worked out yet, blocks 1 to 256 hold one colour each, the
    // rest belong to cells of their own; a cell with no room left for a block of its own stays
    // at block 0 and is worked out again each time.
    static constexpr uint32_t kUnknownBlock = 0, kOwnBlocks = 257, kMaxBlocks = 65536;
    // A cell of 8^3 colours not worked out yet, or with several colours left.
    static constexpr uint16_t kMiddleUnknown = 0xFFFF, kMiddleMixed = 0xFFFE;
    // The colours an own block chooses from, where they are few; else its 16^3 cell's.
    struct SBlockColours {
        uint8_t count;  // 0: those of the 16^3 cell
        uint8_t colours[15];
    };
    static uint32_t CoarseCell(uint32_t r, uint32_t g, uint32_t b) { return (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; }
    static uint32_t MiddleCell(uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; }
    static uint32_t FineCell(uint32_t r, uint32_t g, uint32_t b) { return (r >> 2) << 12 | (g >> 2) << 6 | b >> 2; }
    static uint32_t InFine(uint32_t r, uint32_t g, uint32_t b) { return (r & 3) << 4 | (g & 3) << 2 | (b & 3); }
    uint8_t Resolve(uint8_t r, uint8_t g, uint8_t b);
    // The colours of a 16^3 cell: its count, then the colours.
    const uint8_t* CoarseColours(uint8_t r, uint8_t g, uint8_t b);
    // The colours that can be nearest in the box of colours lo..hi (inclusive), out of the n
    // of `from` (in index order, and so is what is kept); returns how many are kept.
    size_t Keep(const uint8_t lo[3], const uint8_t hi[3], const uint8_t* from, size_t n, uint8_t* kept) const;
    // The nearest of `n` colours (in index order) by trying each.
    uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b, const uint8_t* from, size_t n) const;

    EMatchSpace m_space = EMatchSpace::Oklab;
    uint32_t m_count = 0;
    uint32_t m_unknownAnswer = 255;  // an answer not found yet (none for 256 colours)
    SMatchPoint m_points[256] = {};  // exact, for the answers
    SSpacePoint m_bounds[256] = {};  // the same in the space's units, for the bounds
    std::unique_ptr<std::atomic<uint16_t>[]> m_fine;        // per 4^3 cell: its block
    std::unique_ptr<std::atomic<uint8_t>[]> m_answers;      // per block the answers of its 64 colours
    std::unique_ptr<SBlockColours[]> m_blockColours;        // per own block
    std::unique_ptr<std::atomic<uint16_t>[]> m_middle;      // per 8^3 cell: its one colour, kMiddleUnknown or kMiddleMixed
    std::unique_ptr<std::atomic<const uint8_t*>[]> m_coarse;  // per 16^3 cell: CoarseColours, or null
    std::mutex m_lock;                                      // for what follows
    uint32_t m_blocks = kOwnBlocks;
    std::vector<std::unique_ptr<uint8_t[]>> m_coarseLists;
};

}  // namespace tbd
