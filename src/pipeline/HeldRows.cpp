#include "HeldRows.h"

#include <cstring>
#include <new>

namespace tbd {

namespace {

class CHeldRowReader final : public CRowReader {
public:
    CHeldRowReader(std::shared_ptr<const void> keep, const SPictureInfo& info, const uint8_t* first, size_t stride)
        : m_keep(std::move(keep)), m_first(first), m_stride(stride) {
        m_info = info;
    }
    CStatus ReadRows(uint8_t* rows, ptrdiff_t stride, uint32_t count) override {
        const size_t bytes = size_t{m_info.width} * BytesPerPixel(m_info.layout);
        for (uint32_t r = 0; r < count && m_next < m_info.height; ++r, ++m_next)
            std::memcpy(rows + static_cast<ptrdiff_t>(r) * stride, m_first + size_t{m_next} * m_stride, bytes);
        return CStatus::Success();
    }

private:
    std::shared_ptr<const void> m_keep;
    const uint8_t* m_first;
    size_t m_stride;
    uint32_t m_next = 0;
};

}  // namespace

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
    return std::unique_ptr<CRowReader>(new (std::nothrow)
                                           CHeldRowReader(m_rows, m_rows->info, m_rows->bytes.get(), m_rows->stride));
}

}  // namespace tbd
