// The nearest colour of a palette to any 8-bit sRGB colour, in a chosen space: the colour at
// the least squared distance there, the lowest index among equals - the same answer as
// trying every colour, found by a search structure built once per palette.
//
// The colour cube is cut into 16^3 coarse cells and 64^3 fine cells (4 x 4 x 4 colours).
// A cell keeps the colours that can be nearest anywhere in it: those whose least distance to
// the cell (bounded below) does not exceed the smallest greatest distance of any colour to the
// cell (bounded above). A fine cell with one such colour answers at once; one with several
// holds the answers of its 64 colours, found by trying those few. Cells are worked out the
// first time a colour in them is asked for, so a picture pays only for the colours it has.
// Not for use by several threads at once.
#pragma once

#include <cstdint>
#include <vector>

#include "Buffer.h"
#include "ColourSpaces.h"
#include "Palette.h"
#include "Status.h"

namespace tbd {

class CColourMatcher {
public:
    // Searches the `count` colours (1 to 256) in `space`.
    CStatus Start(const SRgb* colours, uint32_t count, EMatchSpace space);

    // May allocate (std::bad_alloc) the first time a cell is asked for.
    uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) {
        const uint32_t e = Fine()[FineCell(r, g, b)];
        if (e < 256) return static_cast<uint8_t>(e);
        if (e != kUnknown) return m_answers[(e - 256) * 64 + InFine(r, g, b)];
        return Resolve(r, g, b);
    }

    uint32_t Count() const { return m_count; }
    EMatchSpace Space() const { return m_space; }

private:
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    static uint32_t FineCell(uint32_t r, uint32_t g, uint32_t b) { return (r >> 2) << 12 | (g >> 2) << 6 | b >> 2; }
    static uint32_t InFine(uint32_t r, uint32_t g, uint32_t b) { return (r & 3) << 4 | (g & 3) << 2 | (b & 3); }
    uint32_t* Fine() const { return BufferAs<uint32_t>(m_fine); }
    uint8_t Resolve(uint8_t r, uint8_t g, uint8_t b);
    // The colours that can be nearest in the box of colours lo..hi (inclusive), out of `from`.
    void Keep(const uint8_t lo[3], const uint8_t hi[3], const uint8_t* from, size_t n, std::vector<uint8_t>& kept) const;

    EMatchSpace m_space = EMatchSpace::Oklab;
    uint32_t m_count = 0;
    SMatchPoint m_points[256] = {};
    ByteBuffer m_fine;                      // per fine cell: an index, 256 + its answers' block, or kUnknown
    std::vector<uint8_t> m_answers;         // 64 answers per block
    std::vector<uint32_t> m_coarseFirst;    // per coarse cell: where its colours start in m_candidates
    std::vector<uint16_t> m_coarseCount;    // and how many there are (0: not worked out yet)
    std::vector<uint8_t> m_candidates;
    std::vector<uint8_t> m_scratch;
};

}  // namespace tbd
