#include "HeldRows.h"

#include <new>

#include "MemoryRows.h"

namespace tbd {

uint64_t CHeldRows::Bytes(const SPictureInfo& info) {
    return uint64_t{info.width} * BytesPerPixel(info.layout) * info.height;
}

CStatus CHeldRows::Read(CRowReader& reader) {
    auto rows = std::make_shared<SRows>();
    rows->info = reader.Info();
    rows->stride = size_t{rows->info.width} * BytesPerPixel(rows->info.layout);
    CStatus st = AllocateBuffer(uint64_t{rows->stride} * rows->info.height + 1, rows->bytes);
    if (!st.ok()) return st;
    const uint32_t band = 64;
    for (uint32_t y = 0; y < rows->info.height; y += band) {
        const uint32_t n = rows->info.height - y < band ? rows->info.height - y : band;
        if (!(st = reader.ReadRows(rows->bytes.get() + size_t{y} * rows->stride, static_cast<ptrdiff_t>(rows->stride), n)).ok())
            return st;
    }
    if (!(st = reader.Finish()).ok()) return st;
    m_rows = std::move(rows);
    return st;
}

std::unique_ptr<CRowReader> CHeldRows::Reader() const {
    return std::unique_ptr<CRowReader>(new (std::nothrow) CMemoryRowReader(
        m_rows->bytes.get(), static_cast<ptrdiff_t>(m_rows->stride), m_rows->info, m_rows));
}

}  // namespace tbd
