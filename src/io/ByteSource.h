// Where a picture's bytes come from (memory or an open file) and where the written bytes go.
// Decoders read only through CByteSource::ReadAt after checking the range against Size(),
// so a failed read is an I/O error, never a short file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Buffer.h"
#include "FunctionRef.h"

namespace tbd {

class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies n bytes starting at offset into dst; false if they cannot all be read.
    virtual bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) = 0;
    // The bytes themselves when the source holds them in memory, else null: lets readers
    // that need the whole stream at once (the format libraries) skip a copy.
    virtual const uint8_t* Data() const { return nullptr; }
};

class CMemorySource final : public CByteSource {
public:
    CMemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override;
    const uint8_t* Data() const override { return m_data; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// Bytes read to the end of a stream (a pipe, a device), owned by the source.
class CBufferSource final : public CByteSource {
public:
    CBufferSource(ByteBuffer bytes, size_t size) : m_bytes(std::move(bytes)), m_view(m_bytes.get(), size) {}
    uint64_t Size() const override { return m_view.Size(); }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override { return m_view.ReadAt(offset, dst, n); }
    const uint8_t* Data() const override { return m_view.Data(); }

private:
    ByteBuffer m_bytes;
    CMemorySource m_view;
};

class CByteSink {
public:
    virtual ~CByteSink() = default;
    // Appends n bytes; false on a write error.
    virtual bool Write(const uint8_t* data, size_t n) = 0;
    // Whether bytes can be placed anywhere in what has been written and past its end (a file,
    // memory), or only appended (a pipe).
    virtual bool CanPlace() const { return false; }
    // Writes n bytes at `offset` from the output's start; the output grows to hold them, and a
    // gap before them reads as zeros until it is written. False on a write error, or where
    // the sink cannot place bytes. Writes after it append at the output's end.
    virtual bool WriteAt(uint64_t /*offset*/, const uint8_t* /*data*/, size_t /*n*/) { return false; }
    // The bytes the output will have, where a writer knows them beforehand: a sink may make
    // room for them at once. A hint only.
    virtual void Expect(uint64_t /*bytes*/) {}
};

class CVectorSink final : public CByteSink {
public:
    explicit CVectorSink(std::vector<uint8_t>& out) : m_out(out) {}
    bool Write(const uint8_t* data, size_t n) override;
    bool CanPlace() const override { return true; }
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t n) override;

private:
    std::vector<uint8_t>& m_out;
};

// Bytes gathered in one block from malloc, handed over with Release(); the C API's callers
// free it with free().
class CMallocSink final : public CByteSink {
public:
    CMallocSink() = default;
    ~CMallocSink() override;
    CMallocSink(const CMallocSink&) = delete;
    CMallocSink& operator=(const CMallocSink&) = delete;
    bool Write(const uint8_t* data, size_t n) override;
    bool CanPlace() const override { return true; }
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t n) override;
    void Expect(uint64_t bytes) override;
    // The block (never null once anything or nothing was written) and its size; the sink
    // forgets it.
    uint8_t* Release(size_t& size);

private:
    bool Reserve(size_t end);

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};


}  // namespace tbd
