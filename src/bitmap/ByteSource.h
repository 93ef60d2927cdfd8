// Where a picture's bytes come from (memory or an open file) and where the written bytes go.
// Decoders read only through CByteSource::ReadAt after checking the range against Size(),
// so a failed read is an I/O error, never a short file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tbd {

class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies n bytes starting at offset into dst; false if they cannot all be read.
    virtual bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) = 0;
};

class CMemorySource final : public CByteSource {
public:
    CMemorySource(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    uint64_t Size() const override { return m_nSize; }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override;

private:
    const uint8_t* m_pData;
    size_t m_nSize;
};

// Bytes read to the end of a stream (a pipe, a device), owned by the source.
class CVectorSource final : public CByteSource {
public:
    explicit CVectorSource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)), m_view(m_bytes.data(), m_bytes.size()) {}
    uint64_t Size() const override { return m_view.Size(); }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override { return m_view.ReadAt(offset, dst, n); }

private:
    std::vector<uint8_t> m_bytes;
    CMemorySource m_view;
};

class CByteSink {
public:
    virtual ~CByteSink() = default;
    // Appends n bytes; false on a write error.
    virtual bool Write(const uint8_t* data, size_t n) = 0;
};

class CVectorSink final : public CByteSink {
public:
    explicit CVectorSink(std::vector<uint8_t>& out) : m_out(out) {}
    bool Write(const uint8_t* data, size_t n) override;

private:
    std::vector<uint8_t>& m_out;
};

}  // namespace tbd
