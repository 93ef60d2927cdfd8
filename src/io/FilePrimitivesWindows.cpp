// File primitives on Windows: the wide file API, so any file name works whatever the ANSI
// code page, and ReplaceFileW, which gives the replacement the replaced file's attributes
// and security descriptor.
#define _CRT_RAND_S  // rand_s, from the system's own random number generator
#include <stdlib.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FilePrimitives.h"

namespace tbd {
namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMaxTransfer = 1u << 30;

CStatus OutputError(const char* what, DWORD error) {
    return CStatus::SystemFail(EStatus::WriteOutput, what, error, ESubject::Output);
}

// The name of the file an open handle reaches, after any links; false when it has none.
bool FinalName(HANDLE h, NativePath& out) {
    std::vector<wchar_t> buf(MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return false;
        if (n < buf.size()) {
            out.assign(buf.data(), n);
            return true;
        }
        buf.resize(n + 1);
    }
    return false;
}

}  // namespace

CFile::~CFile() {
    if (m_open) CloseHandle(m_h);
}

CFile::CFile(CFile&& other) noexcept : m_h(other.m_h), m_open(other.m_open) { other.m_open = false; }

CFile& CFile::operator=(CFile&& other) noexcept {
    if (this != &other) {
        if (m_open) CloseHandle(m_h);
        m_h = other.m_h;
        m_open = other.m_open;
        other.m_open = false;
    }
    return *this;
}

CStatus CFile::Close() {
    if (!m_open) return CStatus::Success();
    m_open = false;
    if (!CloseHandle(m_h)) return OutputError("cannot write the output", GetLastError());
    return CStatus::Success();
}

CStatus OpenForReading(const NativePath& path, CFile& out, SInputInfo& info) {
    // Backup semantics open a folder too, so that it can be told apart from a missing file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return CStatus::SystemFail(EStatus::OpenInput, "cannot open the input", GetLastError(), ESubject::Input);
    CFile f(h);
    info.regular = GetFileType(h) == FILE_TYPE_DISK;
    if (info.regular) {
        BY_HANDLE_FILE_INFORMATION fi;
        if (!GetFileInformationByHandle(h, &fi))
            return CStatus::SystemFail(EStatus::OpenInput, "cannot examine the input", GetLastError(), ESubject::Input);
        if (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return CStatus::Fail(EStatus::OpenInput, "the input is a folder", ESubject::Input);
        info.size = (uint64_t{fi.nFileSizeHigh} << 32) | fi.nFileSizeLow;
    }
    out = std::move(f);
    return CStatus::Success();
}

bool ReadAt(const CFile& f, uint64_t offset, uint8_t* dst, size_t n) {
    while (n > 0) {
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(offset);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = n > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(n);
        DWORD got = 0;
        if (!ReadFile(f.Get(), dst, want, &got, &ov) || got == 0) return false;
        dst += got;
        n -= got;
        offset += got;
    }
    return true;
}

CStatus ReadSome(const CFile& f, uint8_t* dst, size_t n, size_t& got) {
    DWORD read = 0;
    got = 0;
    if (!ReadFile(f.Get(), dst, n > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(n), &read, nullptr)) {
        const DWORD e = GetLastError();
        // A pipe whose writer has closed it has simply ended.
        if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return CStatus::Success();
        return CStatus::SystemFail(EStatus::OpenInput, "cannot read the input", e, ESubject::Input);
    }
    got = read;
    return CStatus::Success();
}

CStatus ProbeOutput(const NativePath& requested, SOutputTarget& out) {
    // Opening for writing tells a file from a pipe or device (whose one connection it may
    // take, so a stream is kept open), and a read-only file or a folder by the refusal.
    HANDLE h = CreateFileW(requested.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CFile f(h);
        if (GetFileType(h) != FILE_TYPE_DISK) {
            out.kind = EOutputKind::Stream;
            out.path = requested;
            out.stream = std::move(f);
            return CStatus::Success();
        }
        out.kind = EOutputKind::Regular;
        // The read-only attribute decides, whether or not the open was let through (a
        // privileged caller, or a system that checks only the permissions).
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) out.readOnly = true;
        // Through a symbolic link the file it leads to is replaced and the link kept.
        if (!FinalName(h, out.path)) out.path = requested;
        return f.Close();
    }
    const DWORD e = GetLastError();
    out.path = requested;
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
        out.kind = EOutputKind::Absent;  // a missing folder is reported when the file is created
        return CStatus::Success();
    }
    if (e == ERROR_ACCESS_DENIED) {
        const DWORD attrs = GetFileAttributesW(requested.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
            out.kind = EOutputKind::Directory;
            return CStatus::Success();
        }
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) {
            out.kind = EOutputKind::Regular;
            out.readOnly = true;
            return CStatus::Success();
        }
    }
    return OutputError("cannot open the output", e);
}

CStatus OpenStreamForWriting(SOutputTarget& target, CFile& out) {
    if (target.stream.IsOpen()) {
        out = std::move(target.stream);
        return CStatus::Success();
    }
    HANDLE h = CreateFileW(target.path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return OutputError("cannot open the output", GetLastError());
    out = CFile(h);
    return CStatus::Success();
}

CStatus CreateExclusive(const NativePath& path, CFile& out, bool& nameTaken) {
    // No sharing: no other program can open the file while it is written. Its security
    // descriptor is the folder's inherited one until ReplaceFileW gives it the target's.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        nameTaken = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
        return OutputError("cannot create the output", e);
    }
    nameTaken = false;
    out = CFile(h);
    return CStatus::Success();
}

CStatus WriteAll(const CFile& f, const uint8_t* data, size_t n) {
    while (n > 0) {
        const DWORD want = n > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(n);
        DWORD put = 0;
        if (!WriteFile(f.Get(), data, want, &put, nullptr)) return OutputError("cannot write the output", GetLastError());
        if (put == 0) return OutputError("cannot write the output", ERROR_WRITE_FAULT);
        data += put;
        n -= put;
    }
    return CStatus::Success();
}

CStatus WriteAllAt(const CFile& f, uint64_t offset, const uint8_t* data, size_t n) {
    while (n > 0) {
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(offset);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = n > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(n);
        DWORD put = 0;
        if (!WriteFile(f.Get(), data, want, &put, &ov)) return OutputError("cannot write the output", GetLastError());
        if (put == 0) return OutputError("cannot write the output", ERROR_WRITE_FAULT);
        data += put;
        n -= put;
        offset += put;
    }
    return CStatus::Success();
}

CStatus GiveFinalAttributes(const CFile&, const SOutputTarget&) { return CStatus::Success(); }

CStatus FinishWriting(CFile& f) {
    // NTFS keeps no order between data and a rename: the data goes to the disk first, so
    // that a crash cannot leave an empty file under the target's name.
    if (!FlushFileBuffers(f.Get())) {
        const DWORD e = GetLastError();
        (void)f.Close();
        return OutputError("cannot write the output", e);
    }
    return f.Close();
}

CStatus MoveIntoPlace(const NativePath& written, const SOutputTarget& target) {
    if (target.kind == EOutputKind::Regular) {
        if (ReplaceFileW(target.path.c_str(), written.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
            return CStatus::Success();
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_NOT_FOUND) return OutputError("cannot replace the output", e);
        // The file went away in the meantime: the picture takes its name as a new file.
    }
    if (!MoveFileExW(written.c_str(), target.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return OutputError("cannot create the output", GetLastError());
    return CStatus::Success();
}

void RemoveFile(const NativePath& path) { DeleteFileW(path.c_str()); }

bool RandomBytes(uint8_t* out, size_t n) {
    while (n > 0) {
        unsigned int r = 0;
        if (rand_s(&r) != 0) return false;
        for (int i = 0; i < 4 && n > 0; ++i, --n) *out++ = static_cast<uint8_t>(r >> (8 * i));
    }
    return true;
}

}  // namespace platform
}  // namespace tbd
