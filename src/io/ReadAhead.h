// A byte source read in order in small pieces (a format library's stream callback asks for a
// few kilobytes at a time), served from a window read ahead in large reads, so that a file is
// not read one system call per piece.
#pragma once

#include "Buffer.h"
#include "ByteSource.h"

namespace tbd {

class CReadAhead final : public CByteSource {
public:
    // `inner` must outlive this source. A source that holds its bytes is read directly.
    explicit CReadAhead(CByteSource& inner) : m_inner(inner) {}
    uint64_t Size() const override { return m_inner.Size(); }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override;
    const uint8_t* Data() const override { return m_inner.Data(); }

    static constexpr size_t kWindow = 256 * 1024;

private:
    CByteSource& m_inner;
    ByteBuffer m_window;  // allocated at the first read that needs it
    bool m_noWindow = false;
    uint64_t m_start = 0;
    size_t m_held = 0;
};

}  // namespace tbd
