#include "PngCrcWatch.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"

namespace tbd {

void CPngCrcWatch::Pass(uint64_t offset, const uint8_t* bytes, size_t n) {
    if (offset != m_at) {
        // The reader skips whole chunks it has no use for; the next byte starts a chunk.
        m_part = EPart::Head;
        m_left = 8;
        m_at = offset;
    }
    m_at += n;
    while (n > 0 && m_part != EPart::Lost) {
        const uint32_t take = static_cast<uint32_t>(std::min<size_t>(n, m_left));
        if (m_part == EPart::Data) {
            if (m_critical) m_crc = crc32(m_crc, bytes, take);
        } else if (m_part != EPart::Signature) {
            std::memcpy(m_field + (m_part == EPart::Head ? 8 : 4) - m_left, bytes, take);
        }
        bytes += take;
        n -= take;
        m_left -= take;
        if (m_left > 0) break;
        switch (m_part) {
            case EPart::Signature:
                m_part = EPart::Head;
                m_left = 8;
                break;
            case EPart::Head: {
                const uint32_t length = ReadBE32(m_field);
                if (length > 0x7FFFFFFF) {  // not a PNG chunk: the decoder refuses it
                    m_part = EPart::Lost;
                    break;
                }
                m_critical = (m_field[4] & 0x20) == 0;
                if (m_critical) m_crc = crc32(crc32(0, nullptr, 0), m_field + 4, 4);
                m_part = length > 0 ? EPart::Data : EPart::Crc;
                m_left = length > 0 ? length : 4;
                break;
            }
            case EPart::Data:
                m_part = EPart::Crc;
                m_left = 4;
                break;
            case EPart::Crc:
                if (m_critical && ReadBE32(m_field) != static_cast<uint32_t>(m_crc) && m_badAt.load(std::memory_order_relaxed) == kNone)
                    m_badAt.store(m_at - n - 4, std::memory_order_release);
                m_part = EPart::Head;
                m_left = 8;
                break;
            case EPart::Lost: break;
        }
    }
}

}  // namespace tbd
