// File access on Windows: UTF-8 paths become UTF-16 and are opened with the wide file API,
// so any file name works, whatever the ANSI code page.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "FileIO.h"
#include "Limits.h"

namespace tbd {
namespace {

// Converts in two passes, the first measuring and the second filling. A length of -1 makes both
// include the terminator, so "a.bmp" gives n = 6 and ends as 5 characters. Malformed UTF-8 fails
// instead of being replaced by substitute characters.
bool Widen(const char* utf8, std::wstring& out) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &out[0], n) != n) return false;
    // Without this the terminator would stay inside the string, and a suffix appended to a name
    // would follow an embedded null.
    out.resize(static_cast<size_t>(n - 1));
    return true;
}

// Owns the handle and closes it on destruction; copying is disabled because two owners would close
// it twice.
class CHandleSource final : public CByteSource {
public:
    CHandleSource(HANDLE h, uint64_t size) : m_h(h), m_nSize(size) {}
    ~CHandleSource() override { CloseHandle(m_h); }
    CHandleSource(const CHandleSource&) = delete;
    CHandleSource& operator=(const CHandleSource&) = delete;
    uint64_t Size() const override { return m_nSize; }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        while (n > 0) {
            // On this synchronous handle the structure just carries the read position, split into
            // two 32-bit halves: offset 0x100000010 becomes Offset 0x10 and OffsetHigh 1. Each
            // call therefore states its own position, and reads may come in any order.
            OVERLAPPED ov{};
            ov.Offset = static_cast<DWORD>(offset);
            ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
            // ReadFile counts in 32 bits while n may be wider, so large requests go in pieces of
            // at most 1 GiB.
            const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
            DWORD got = 0;
            // Success with zero bytes means the end of the file, which here is a failure because n
            // bytes were asked for.
            if (!ReadFile(m_h, dst, want, &got, &ov) || got == 0) return false;
            dst += got;
            n -= got;
            offset += got;
        }
        return true;
    }

private:
    HANDLE m_h;
    uint64_t m_nSize;
};

class CHandleSink final : public CByteSink {
public:
    // Borrows the handle; WriteOutputFile must close it before the rename and check the result.
    explicit CHandleSink(HANDLE h) : m_h(h) {}
    bool Write(const uint8_t* data, size_t n) override {
        while (n > 0) {
            const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
            DWORD put = 0;
            if (!WriteFile(m_h, data, want, &put, nullptr) || put == 0) return false;
            data += put;
            n -= put;
        }
        return true;
    }

private:
    HANDLE m_h;
};

CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }

}  // namespace

CStatus OpenInputFile(const char* path, std::unique_ptr<CByteSource>& out) {
    if (path == nullptr || *path == '\0') return CStatus::Fail(EStatus::InvalidPath, "empty path");
    std::wstring wide;
    if (!Widen(path, wide)) return CStatus::Fail(EStatus::InvalidPath, "path is not valid UTF-8");
    // The sharing flags let other programs read, write, rename or delete the file while it is open
    // here.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return CStatus::Fail(EStatus::OpenInput, "cannot open the input");
    // A disk file can be read at any offset and has a known size; other handles are drained into
    // memory below.
    if (GetFileType(h) == FILE_TYPE_DISK) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(h, &size)) {
            CloseHandle(h);
            return CStatus::Fail(EStatus::OpenInput, "cannot open the input");
        }
        out.reset(new CHandleSource(h, static_cast<uint64_t>(size.QuadPart)));
        return CStatus::Success();
    }
    std::vector<uint8_t> bytes;
    uint8_t block[1 << 16];
    DWORD got = 0;
    while (ReadFile(h, block, sizeof block, &got, nullptr) && got > 0) {
        // Checked before appending, so memory use stays within the limit, and the handle is closed
        // on this early return.
        if (bytes.size() + got > kMaxStreamBytes) {
            CloseHandle(h);
            return CStatus::Fail(EStatus::TooLarge, "input stream larger than the limit");
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    CloseHandle(h);
    out.reset(new CVectorSource(std::move(bytes)));
    return CStatus::Success();
}

CStatus WriteOutputFile(const char* path, const std::function<CStatus(CByteSink&)>& produce) {
    if (path == nullptr || *path == '\0') return CStatus::Fail(EStatus::InvalidPath, "empty path");
    std::wstring target;
    if (!Widen(path, target)) return CStatus::Fail(EStatus::InvalidPath, "path is not valid UTF-8");
    const DWORD attrs = GetFileAttributesW(target.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so it must be excluded before the directory bit is
    // tested; a target that does not exist yet then passes.
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return CStatus::Fail(EStatus::WriteOutput, "the output is a folder");

    // A temporary file in the target's folder, renamed over the target when complete.
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder + L"." + name + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(counter.fetch_add(1));
        // CREATE_NEW fails if the name exists, so no other file is overwritten, and the zero share
        // mode keeps others from opening the unfinished file.
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) return CStatus::Fail(EStatus::WriteOutput, "cannot create the output");
    CHandleSink sink(h);
    CStatus st = produce(sink);
    // Pushes the data to the disk before the rename makes it visible under the target's name.
    if (st.ok() && !FlushFileBuffers(h)) st = WriteFailed();
    // Closing has to come before the move, since the handle was opened without sharing and would
    // block the rename.
    if (!CloseHandle(h) && st.ok()) st = WriteFailed();
    // Replacing must be asked for explicitly, or an existing target would make the move fail.
    if (st.ok() && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        st = WriteFailed();
    // Covers a failure at any step above, including one returned by produce; the handle is closed
    // by now, so the delete can go through.
    if (!st.ok()) DeleteFileW(temp.c_str());
    return st;
}

}  // namespace tbd
