/*
 * Walks a run-length stream code by code and yields its rows one per call. Start sets the stream's
 * bounds, NextRow is called once for each row, and Finish then walks what remains. The position
 * (m_x, m_y) belongs to the stream and m_row to the caller; the walk pauses when m_y moves past
 * m_row. Step reads bytes only after Have has brought them into the window.
 */
#include "RleDecode.h"

#include <cstring>

namespace tbd {
namespace {

constexpr uint64_t kWindowBytes = 1u << 16;

CStatus Bad(const char* why) { return CStatus::Fail(EStatus::BadPicture, why); }
CStatus ReadError() { return CStatus::Fail(EStatus::OpenInput, "cannot read the input"); }

}  // namespace

CStatus CRleRows::Start(CByteSource& src, const SPixelFormat& f) {
    m_src = &src;
    m_offset = f.pixelOffset;
    m_size = f.pixelBytesAvailable;
    m_width = f.width;
    m_height = f.height;
    m_rle4 = f.variant->decoder == EDecoder::Rle4;
    return AllocateBuffer(kWindowBytes, m_window);
}

// A refill starts at m_pos, so a code that straddles the old window's end is read again whole. The
// largest request is 256 bytes, a padded run of 255, well within the window.
bool CRleRows::Have(uint64_t n) {
    if (m_pos + n > m_size) return false;
    if (m_pos >= m_windowStart && m_pos + n <= m_windowStart + m_windowBytes) return true;
    const uint64_t left = m_size - m_pos;
    m_windowStart = m_pos;
    m_windowBytes = left < kWindowBytes ? left : kWindowBytes;
    if (!m_src->ReadAt(m_offset + m_pos, m_window.get(), static_cast<size_t>(m_windowBytes))) {
        // An empty window keeps later calls from taking stale bytes for stream data.
        m_windowBytes = 0;
        m_readFailed = true;
        return false;
    }
    return true;
}

// No end-of-bitmap code: fine only when every row has been written.
CStatus CRleRows::EndOfStream() const {
    if (m_readFailed) return ReadError();
    // The last row may be full without an end-of-line code, so m_y can still stand on it.
    const bool complete = m_y >= m_height || (m_y + 1 == m_height && m_x >= m_width);
    return complete ? CStatus::Success() : Bad("RLE data ends before the picture is complete");
}

CStatus CRleRows::Step(uint8_t* row) {
    const char* const kPastLastRow = m_rle4 ? "RLE4 data writes past the last row" : "RLE8 data writes past the last row";
    if (!Have(2)) {
        m_ended = true;
        return EndOfStream();
    }
    const uint32_t count = Byte(m_pos);
    const uint32_t value = Byte(m_pos + 1);
    m_pos += 2;
    if (count > 0) {  // encoded run
        if (m_y >= m_height) return Bad(kPastLastRow);
        // In RLE4 the two nibbles alternate, high first: count 5 with value 0x3A gives 3, A, 3, A,
        // 3.
        for (uint32_t k = 0; k < count && m_x < m_width; ++k, ++m_x)
            row[m_x] = static_cast<uint8_t>(m_rle4 ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
        return CStatus::Success();
    }
    if (value == 0) {  // end of line
        if (m_y >= m_height) return Bad(kPastLastRow);
        m_x = 0;
        ++m_y;
    } else if (value == 1) {  // end of bitmap
        m_ended = true;
    } else if (value == 2) {  // delta
        if (!Have(2)) return m_readFailed ? ReadError() : Bad("RLE data ends inside a delta");
        const uint64_t nx = uint64_t{m_x} + Byte(m_pos);
        const uint64_t ny = uint64_t{m_y} + Byte(m_pos + 1);
        m_pos += 2;
        // nx may equal the width, a position just past the row's last pixel, where later runs are
        // clipped to nothing.
        if (nx > m_width || ny >= m_height) return Bad(m_rle4 ? "RLE4 delta leaves the picture" : "RLE8 delta leaves the picture");
        m_x = static_cast<uint32_t>(nx);
        m_y = static_cast<uint32_t>(ny);
    } else {  // absolute run of `value` pixels, padded to an even byte count
        // Five RLE4 pixels take 3 bytes, padded to 4; five RLE8 pixels take 5, padded to 6.
        const uint64_t bytes = m_rle4 ? (value + 1) / 2 : value;
        const uint64_t padded = (bytes + 1) & ~uint64_t{1};
        if (!Have(padded)) return m_readFailed ? ReadError() : Bad("RLE data ends inside an absolute run");
        if (m_y >= m_height) return Bad(kPastLastRow);
        for (uint32_t k = 0; k < value && m_x < m_width; ++k, ++m_x) {
            const uint8_t b = Byte(m_pos + (m_rle4 ? k / 2 : k));
            row[m_x] = static_cast<uint8_t>(m_rle4 ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
        }
        m_pos += padded;
    }
    return CStatus::Success();
}

// Clearing first gives skipped pixels their index 0. After a delta from row 2 to row 5, the calls
// for rows 3 and 4 read no codes and return zeros.
CStatus CRleRows::NextRow(uint8_t* row) {
    std::memset(row, 0, m_width);
    while (!m_ended && m_y == m_row) {
        CStatus st = Step(row);
        if (!st.ok()) return st;
    }
    ++m_row;
    return CStatus::Success();
}

// Needs every row to have been taken by NextRow: Step then refuses pixels before it would touch
// the null row.
CStatus CRleRows::Finish() {
    while (!m_ended) {
        CStatus st = Step(nullptr);  // every row is done: any pixel now is past the last row
        if (!st.ok()) return st;
    }
    return CStatus::Success();
}

}  // namespace tbd
