// RLE8 and RLE4 decoding into palette indices, one byte a pixel, one row at a time in stored
// order, through a small window on the stream (pixelOffset to the end of the file).
//
// - Pixels that a delta, end-of-line or end-of-bitmap code skips take palette index 0.
// - A run (encoded or absolute) that passes the end of its row is clipped at the row's end;
//   the bytes of an absolute run are still consumed.
// - Refused: pixels after the last row, a delta that leaves the picture, a stream that ends
//   before every row is written (without an end-of-bitmap code) or inside an absolute run.
//   The part of the stream after the last row is checked by Finish.
//
// The judge has held the picture to the pixels its stream size can back, so a few bytes
// cannot claim gigabytes of rows.
#pragma once

#include <cstdint>

#include "BmpJudge.h"
#include "Buffer.h"
#include "ByteSource.h"

namespace tbd {

class CRleRows {
public:
    CStatus Start(CByteSource& src, const SPixelFormat& f);
    // The next row: width indices.
    CStatus NextRow(uint8_t* row);
    // After the last row: the rest of the stream.
    CStatus Finish();

private:
    // Makes the stream's bytes [m_pos, m_pos + n) readable at Byte(); false where the stream
    // ends first (or cannot be read: m_readFailed).
    bool Have(uint64_t n);
    uint8_t Byte(uint64_t at) const { return m_window[static_cast<size_t>(at - m_windowStart)]; }
    // Walks one code; pixels of the row being made go into `row`.
    CStatus Step(uint8_t* row);
    CStatus EndOfStream() const;

    CByteSource* m_src = nullptr;
    uint64_t m_offset = 0, m_size = 0;  // the stream in the file
    uint64_t m_pos = 0;                 // the next code
    ByteBuffer m_window;
    uint64_t m_windowStart = 0, m_windowBytes = 0;
    uint32_t m_width = 0, m_height = 0;
    bool m_rle4 = false;
    uint32_t m_x = 0, m_y = 0;  // where the walk stands
    uint32_t m_row = 0;         // the row the next call makes
    bool m_ended = false;       // an end-of-bitmap code, or the stream's end, was reached
    bool m_readFailed = false;
};

}  // namespace tbd
