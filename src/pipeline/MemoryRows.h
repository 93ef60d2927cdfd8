// Rows that lie in memory, as a reader (a caller's pixels, or a whole plane that a reader
// needing the whole picture decoded first) and as the last stage (a caller's output).
#pragma once

#include <memory>

#include "GrayPlane.h"
#include "RowReader.h"
#include "RowSink.h"

namespace tbd {

// `height` rows of `width` pixels of `layout` from `first`, `stride` bytes apart (negative for
// rows held bottom first).
class CMemoryRowReader final : public CRowReader {
public:
    CMemoryRowReader(const uint8_t* first, ptrdiff_t stride, uint32_t width, uint32_t height, ERowLayout layout);
    // A plane the reader owns (gray, or red-green-blue rows), its rows in the plane's order.
    explicit CMemoryRowReader(SGrayPlane plane);
    // Rows held for a picture described by `info` (all of it: palette, resolution, decoding),
    // `keep` holding their memory as long as the reader lives.
    CMemoryRowReader(const uint8_t* first, ptrdiff_t stride, const SPictureInfo& info, std::shared_ptr<const void> keep);
    // A gray plane's levels are in the job's tone already.
    void MarkToned() { m_info.toned = true; }
    CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) override;

private:
    SGrayPlane m_plane;
    std::shared_ptr<const void> m_keep;
    const uint8_t* m_first;
    ptrdiff_t m_stride;
    uint32_t m_next = 0;
};

// Rows copied to `first`, `stride` bytes apart.
class CMemoryRowSink final : public CRowSink {
public:
    CMemoryRowSink(uint8_t* first, ptrdiff_t stride, uint32_t width) : m_first(first), m_stride(stride), m_width(width) {}
    CStatus Put(const uint8_t* rows, ptrdiff_t stride, uint32_t count) override;
    CStatus Close() override { return CStatus::Success(); }
    uint8_t* Reserve(uint32_t count, ptrdiff_t& stride) override;

private:
    uint8_t* m_first;
    ptrdiff_t m_stride;
    uint32_t m_width;
    uint32_t m_next = 0;
};

}  // namespace tbd
