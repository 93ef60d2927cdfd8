/*
 * Opens an input path and hands back a byte source for it. OpenInputFile lets the platform layer
 * open the path, then chooses by what was found: a regular file is wrapped in CFileSource and read
 * on demand, while anything else goes through ReadStream, which gathers the content in memory. The
 * judge is run on the stream path alone.
 */
#include "InputFile.h"

#include <cstring>
#include <new>

#include "FilePrimitives.h"
#include "Limits.h"

namespace tbd {
namespace {

// Owns the open file. The size is the one seen at opening, so if the file shrinks later, ReadAt
// returns false for the part that is gone.
class CFileSource final : public CByteSource {
public:
    CFileSource(platform::CFile file, uint64_t size) : m_file(std::move(file)), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override { return platform::ReadAt(m_file, offset, dst, n); }

private:
    platform::CFile m_file;
    uint64_t m_size;
};

// Reads a stream to its end into one buffer that doubles as it fills; its first bytes are
// judged as soon as they are in.
CStatus ReadStream(const platform::CFile& f, std::unique_ptr<CByteSource>& out, const InputJudge* judge) {
    ByteBuffer buf;
    size_t capacity = size_t{1} << 16, size = 0;
    CStatus st = AllocateBuffer(capacity, buf);
    if (!st.ok()) return st;
    for (;;) {
        // A pipe may deliver its first bytes in several pieces, so the count is checked before
        // each read. Clearing judge keeps it from running again here or after the loop.
        if (judge != nullptr && size >= kJudgedBytes) {
            if (!(st = (*judge)(buf.get(), size)).ok()) return st;
            judge = nullptr;
        }
        // Growing must come before reading: with no room left the read would ask for 0 bytes, get
        // 0, and pass for the end of the stream.
        if (size == capacity) {
            if (capacity >= kMaxStreamBytes)
                return CStatus::Fail(EStatus::TooLarge, "input stream larger than the limit", ESubject::Input);
            ByteBuffer bigger;
            if (!(st = AllocateBuffer(uint64_t{capacity} * 2, bigger)).ok()) return st;
            std::memcpy(bigger.get(), buf.get(), size);
            buf = std::move(bigger);
            capacity *= 2;
        }
        size_t got = 0;
        if (!(st = platform::ReadSome(f, buf.get() + size, capacity - size, got)).ok()) return st;
        if (got == 0) break;
        size += got;
    }
    if (judge != nullptr && !(st = (*judge)(buf.get(), size)).ok()) return st;  // shorter than a head
    out.reset(new (std::nothrow) CBufferSource(std::move(buf), size));
    if (!out) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the input");
    return CStatus::Success();
}

}  // namespace

CStatus OpenInputFile(const NativePath& path, std::unique_ptr<CByteSource>& out, const InputJudge* judge) {
    if (path.empty()) return CStatus::Fail(EStatus::InvalidPath, "empty input path", ESubject::Input);
    platform::CFile f;
    platform::SInputInfo info;
    CStatus st = platform::OpenForReading(path, f, info);
    if (!st.ok()) return st;
    if (!info.regular) return ReadStream(f, out, judge);
    out.reset(new (std::nothrow) CFileSource(std::move(f), info.size));
    if (!out) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the input");
    return CStatus::Success();
}

}  // namespace tbd
