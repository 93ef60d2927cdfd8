/*
 * Moves picture bytes between POSIX file descriptors and the source and sink interfaces. For
 * input, a regular file keeps its descriptor open for positioned reads, while other inputs are
 * drained into memory and closed at once. For output, the path is first resolved to a target,
 * whose type then picks between writing straight through and building a temporary file that is
 * renamed. Both output routes run the caller's producer against a descriptor sink, then close the
 * descriptor themselves, and the first failure is the one returned.
 */
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FileIO.h"
#include "Limits.h"

namespace tbd {
namespace {

class CFdSource final : public CByteSource {
public:
    CFdSource(int fd, uint64_t size) : m_fd(fd), m_nSize(size) {}
    ~CFdSource() override { ::close(m_fd); }
    CFdSource(const CFdSource&) = delete;
    CFdSource& operator=(const CFdSource&) = delete;

    uint64_t Size() const override { return m_nSize; }
    // pread takes its own offset and leaves the descriptor's position alone, so calls may come in
    // any order. Short reads continue where they stopped; reaching the end before n bytes, as when
    // the file shrank after opening, gives false.
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, dst, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            dst += got;
            n -= static_cast<size_t>(got);
            offset += static_cast<uint64_t>(got);
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_nSize;
};

CStatus ReadStream(int fd, std::vector<uint8_t>& out) {
    uint8_t block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return CStatus::Fail(EStatus::OpenInput, "cannot read the input");
        if (got == 0) return CStatus::Success();
        // Tested before the append, so out never grows past the limit; a stream of exactly
        // kMaxStreamBytes still passes.
        if (out.size() + static_cast<size_t>(got) > kMaxStreamBytes)
            return CStatus::Fail(EStatus::TooLarge, "input stream larger than the limit");
        out.insert(out.end(), block, block + got);
    }
}

class CFdSink final : public CByteSink {
public:
    // The descriptor is borrowed: the function that opened it closes it, so that it can check the
    // result of close.
    explicit CFdSink(int fd) : m_fd(fd) {}
    bool Write(const uint8_t* data, size_t n) override {
        while (n > 0) {
            // A pipe or terminal may take part of the data, so the loop advances by what was
            // accepted.
            const ssize_t put = ::write(m_fd, data, n);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            data += put;
            n -= static_cast<size_t>(put);
        }
        return true;
    }

private:
    int m_fd;
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "a.bmp" gives ".", "/a.bmp" gives "/" and "out/a.bmp" gives "out", so appending "/" and a name
// always yields a usable path.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

CStatus WriteFailed() { return CStatus::Fail(EStatus::WriteOutput, "cannot write the output"); }

CStatus WriteThrough(const std::string& path, const std::function<CStatus(CByteSink&)>& produce) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return CStatus::Fail(EStatus::WriteOutput, "cannot open the output");
    CFdSink sink(fd);
    CStatus st = produce(sink);
    // close can report a write error that was delayed until now; it counts only if nothing failed
    // earlier.
    if (::close(fd) != 0 && st.ok()) st = WriteFailed();
    return st;
}

CStatus ReplaceAtomically(const std::string& target, const struct stat* existing,
                          const std::function<CStatus(CByteSink&)>& produce) {
    static std::atomic<unsigned> counter{0};
    // The temporary file shares the target's folder because rename cannot cross file systems. For
    // out/a.bmp in process 812 the first name is out/.a.bmp.tmp-812-0; the shared counter keeps
    // threads apart.
    const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".tmp-" + std::to_string(::getpid()) + "-";
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = stem + std::to_string(counter.fetch_add(1));
        // O_EXCL refuses a name that already exists, even as a link, so no other file is
        // overwritten. The umask narrows 0666 for a new output.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Another number helps only when the name was taken; other errors would recur.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return CStatus::Fail(EStatus::WriteOutput, "cannot create the output");

    CFdSink sink(fd);
    CStatus st = produce(sink);
    // Set before the rename, so the target never appears under its name with different
    // permissions. The mask drops the file type bits from st_mode.
    if (st.ok() && existing != nullptr && ::fchmod(fd, existing->st_mode & 07777) != 0) st = WriteFailed();
    if (::close(fd) != 0 && st.ok()) st = WriteFailed();
    if (st.ok() && ::rename(temp.c_str(), target.c_str()) != 0) st = WriteFailed();
    if (!st.ok()) ::unlink(temp.c_str());
    return st;
}

}  // namespace

CStatus OpenInputFile(const char* path, std::unique_ptr<CByteSource>& out) {
    if (path == nullptr || *path == '\0') return CStatus::Fail(EStatus::InvalidPath, "empty path");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CStatus::Fail(EStatus::OpenInput, "cannot open the input");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return CStatus::Fail(EStatus::OpenInput, "cannot open the input");
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return CStatus::Fail(EStatus::OpenInput, "the input is a folder");
    }
    if (S_ISREG(st.st_mode)) {
        // The source now owns the descriptor and closes it when destroyed. Its size stays the one
        // measured here.
        out.reset(new CFdSource(fd, static_cast<uint64_t>(st.st_size)));
        return CStatus::Success();
    }
    std::vector<uint8_t> bytes;
    CStatus s = ReadStream(fd, bytes);
    ::close(fd);
    if (!s.ok()) return s;
    out.reset(new CVectorSource(std::move(bytes)));
    return CStatus::Success();
}

CStatus WriteOutputFile(const char* path, const std::function<CStatus(CByteSink&)>& produce) {
    if (path == nullptr || *path == '\0') return CStatus::Fail(EStatus::InvalidPath, "empty path");
    std::string target = path;
    // Device and process files (/dev/stdout, /proc/self/fd/N) are written through even when
    // they lead to a regular file: the file belongs to whoever opened it.
    if (StartsWith(target, "/dev/") || StartsWith(target, "/proc/")) return WriteThrough(target, produce);

    struct stat lst {};
    // lstat looks at the link itself; renaming onto path would replace the link rather than the
    // file behind it.
    if (::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path, resolved) != nullptr) {
            target = resolved;  // keep the link, replace its target
        } else {
            // A dangling link: create the file it points to.
            const ssize_t n = ::readlink(path, resolved, sizeof resolved - 1);
            if (n > 0) {
                // readlink adds no terminator; the size passed to it left one byte free.
                resolved[n] = '\0';
                // A relative link counts from the folder holding the link: out/link pointing to
                // b.bmp becomes out/b.bmp.
                target = resolved[0] == '/' ? std::string(resolved) : FolderOf(target) + "/" + resolved;
            }
        }
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return CStatus::Fail(EStatus::WriteOutput, "the output is a folder");
        if (!S_ISREG(st.st_mode)) return WriteThrough(target, produce);
        return ReplaceAtomically(target, &st, produce);
    }
    // stat failed, so there is no mode to carry over; if the folder is missing too, creating the
    // temporary file reports it.
    return ReplaceAtomically(target, nullptr, produce);
}

}  // namespace tbd
