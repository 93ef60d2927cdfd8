// The CRC of every critical chunk of a PNG file (its header, palette, image data and end),
// checked as the file's bytes pass on their way to the decoder: on the read-ahead's thread,
// so that the decoding thread, the slowest of the picture's stages, does not spend its time
// on it. The ancillary chunks are the decoder's to judge (it drops a damaged one, as PNG
// decoders do) or are passed over unread.
#pragma once

#include <atomic>
#include <cstdint>

#include "ReadAhead.h"

namespace tbd {

class CPngCrcWatch final : public CByteWatch {
public:
    static constexpr uint64_t kNone = ~uint64_t{0};

    void Pass(uint64_t offset, const uint8_t* bytes, size_t n) override;
    // Where the CRC of the first critical chunk found damaged starts, or kNone. A byte served
    // by the read-ahead has been seen here: a read that reaches this offset reads a wrong CRC.
    uint64_t BadCrcAt() const { return m_badAt.load(std::memory_order_acquire); }

private:
    enum class EPart { Signature, Head, Data, Crc, Lost };

    EPart m_part = EPart::Signature;
    uint64_t m_at = 0;     // the offset of the next byte expected
    uint32_t m_left = 8;   // bytes left in the part
    uint8_t m_field[8] = {};  // the chunk's length and type, or its CRC, as they come
    bool m_critical = false;
    unsigned long m_crc = 0;
    std::atomic<uint64_t> m_badAt{kNone};
};

}  // namespace tbd
