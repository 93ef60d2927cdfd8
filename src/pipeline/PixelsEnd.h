// The end of a chain in the caller's memory: raw output rows in a pixel form, each halftoned
// byte (0 and 255, a gray level's number, a colour's index) through a table, and packed where
// asked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Buffer.h"
#include "MemoryRows.h"
#include "Palette.h"
#include "RowSink.h"

namespace tbd {

// The C API's BMPDITHER_FORM_*, by number.
enum class EPixelForm { Levels = 0, Indices = 1, Packed = 2 };

// What the rows are halftoned to: the output's palette (count 0: black and white), and whether
// its entries are colours rather than gray levels.
struct SPixelsOutput {
    const SDevicePalette* palette = nullptr;
    bool colours = false;
    EPixelForm form = EPixelForm::Levels;
};

class CPixelsEnd final : public CRowSink {
public:
    CPixelsEnd(const SPixelsOutput& output, uint8_t* first, ptrdiff_t stride, uint32_t width);
    CStatus Start();
    // The bytes of one output row of `width` pixels.
    static uint64_t RowBytes(const SPixelsOutput& output, uint32_t width);
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override { return CStatus::Success(); }
    uint8_t* Reserve(uint32_t count, ptrdiff_t& stride) override;

private:
    CMemoryRowSink m_direct;  // the rows as they are, where the table changes nothing
    uint8_t* m_first;
    ptrdiff_t m_stride;
    uint32_t m_width, m_next = 0;
    bool m_packed = false, m_identity = true;
    unsigned m_bits = 8;
    uint8_t m_table[256] = {};
    ByteBuffer m_row;
};

}  // namespace tbd
