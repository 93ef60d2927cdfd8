// The small file operations that the input and output policies (InputFile.cpp,
// OutputFile.cpp) stand on, one implementation per operating system
// (FilePrimitivesPosix.cpp, FilePrimitivesWindows.cpp). Failures carry the system's words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NativePath.h"
#include "Status.h"

namespace tbd {
namespace platform {

#if defined(_WIN32)
using FileHandle = void*;  // HANDLE
#else
using FileHandle = int;
#endif

// An open file, closed when the object goes (or earlier, with its close checked).
class CFile {
public:
    CFile() = default;
    explicit CFile(FileHandle h) : m_h(h), m_open(true) {}
    ~CFile();
    CFile(CFile&& other) noexcept;
    CFile& operator=(CFile&& other) noexcept;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool IsOpen() const { return m_open; }
    FileHandle Get() const { return m_h; }
    // Closes the file; a failure to close is a late write error.
    CStatus Close();

private:
    FileHandle m_h{};
    bool m_open = false;
};

// --- Reading

struct SInputInfo {
    bool regular = false;  // a file with a size that can be read at any offset
    uint64_t size = 0;     // of a regular file
};

CStatus OpenForReading(const NativePath& path, CFile& out, SInputInfo& info);
// Reads exactly n bytes at offset; false if they cannot all be read.
bool ReadAt(const CFile& f, uint64_t offset, uint8_t* dst, size_t n);
// Reads what comes next, up to n bytes; got is 0 at the end of the stream.
CStatus ReadSome(const CFile& f, uint8_t* dst, size_t n, size_t& got);

// --- Writing

enum class EOutputKind {
    Absent,     // nothing there yet: created
    Regular,    // an existing file: replaced
    Stream,     // a pipe, a terminal, a device, a socket: written through
    Directory,  // refused
    Other,      // a block device or anything else: refused
};

// What an output path names, after following any chain of symbolic links.
struct SOutputTarget {
    EOutputKind kind = EOutputKind::Absent;
    NativePath path;        // the name to create, replace or open: the end of the chain of links
    bool readOnly = false;  // an existing file the caller may not write, or no one may (by its mode)
    // What the replacement of an existing file keeps (POSIX; on Windows the replacement
    // keeps attributes and security itself).
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
    CFile stream;  // a stream already opened while probing it (Windows), else not open
};

CStatus ProbeOutput(const NativePath& requested, SOutputTarget& out);
CStatus OpenStreamForWriting(SOutputTarget& target, CFile& out);

// Creates path if no file of that name exists (nameTaken tells when one does), readable and
// writable by the caller alone (POSIX: mode 0600).
CStatus CreateExclusive(const NativePath& path, CFile& out, bool& nameTaken);
CStatus WriteAll(const CFile& f, const uint8_t* data, size_t n);
// Writes n bytes at `offset` of a regular file (past its end too: the gap reads as zeros).
CStatus WriteAllAt(const CFile& f, uint64_t offset, const uint8_t* data, size_t n);
// Gives the written file, before it takes the target's name, the owner, group and mode of the
// file it replaces (the owner only where the caller may give it away), or for a new output
// the mode a new file gets there (POSIX; on Windows the replacement keeps the target's
// attributes and security itself, and a new file has the folder's).
CStatus GiveFinalAttributes(const CFile& f, const SOutputTarget& target);
// Closes a written file, with everything that must happen before it can take the target's
// place.
CStatus FinishWriting(CFile& f);
// Puts the finished file at the target's name in one step.
CStatus MoveIntoPlace(const NativePath& written, const SOutputTarget& target);
void RemoveFile(const NativePath& path);

// Unpredictable bytes from the system; false when it has none to give.
bool RandomBytes(uint8_t* out, size_t n);

}  // namespace platform
}  // namespace tbd
