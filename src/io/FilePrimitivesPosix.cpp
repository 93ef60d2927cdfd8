// File primitives on POSIX systems.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FilePrimitives.h"

namespace tbd {
namespace platform {
namespace {

// As many links as the kernel follows in one path (Linux's limit).
constexpr int kMaxLinks = 40;

CStatus OutputError(const char* what, int error) {
    return CStatus::SystemFail(EStatus::WriteOutput, what, error, ESubject::Output);
}

bool IsStream(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }

// In a sticky folder that everyone may write (/tmp), a link is followed only when it belongs
// to the caller or to the folder's owner, the rule the kernel applies with protected_symlinks:
// another user's link there must not redirect the caller's output.
CStatus CheckLinkOwner(const std::string& link, const struct stat& linkStat) {
    struct stat dir {};
    if (::stat(FolderOf(link).c_str(), &dir) != 0) return OutputError("cannot examine the output's folder", errno);
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    if (shared && linkStat.st_uid != ::geteuid() && linkStat.st_uid != dir.st_uid)
        return CStatus::Fail(EStatus::WriteOutput,
                             "the output is a symbolic link that another user made in a shared folder",
                             ESubject::Output);
    return CStatus::Success();
}

CStatus ReadLinkTarget(const std::string& link, std::string& target) {
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0) return OutputError("cannot read the output's link", errno);
        if (static_cast<size_t>(n) < buf.size()) {
            target.assign(buf.data(), static_cast<size_t>(n));
            return CStatus::Success();
        }
        buf.resize(buf.size() * 2);
    }
}

// The process's umask, without changing it: Linux reports it in /proc (umask() would set it,
// under the feet of other threads creating files); elsewhere it is set back at once.
mode_t CurrentUmask() {
#if defined(__linux__)
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f) != nullptr) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
#endif
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// A folder's default ACL as the permissions it gives a new file's owner, group class and
// others, or false when it has none. (The kernel's form of the attribute: a version, then
// entries of tag, permissions and id.)
bool DefaultAclMode(const std::string& folder, mode_t& out) {
#if defined(__linux__)
    uint8_t acl[1024];
    const ssize_t n = ::getxattr(folder.c_str(), "system.posix_acl_default", acl, sizeof acl);
    if (n < 4 || (n - 4) % 8 != 0) return false;
    unsigned owner = 0, group = 0, mask = 8, other = 0;  // mask 8: none
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
        const unsigned tag = acl[at] | unsigned{acl[at + 1]} << 8, perm = acl[at + 2] & 7u;
        if (tag == 0x01) owner = perm;
        if (tag == 0x04) group = perm;
        if (tag == 0x10) mask = perm;
        if (tag == 0x20) other = perm;
    }
    out = static_cast<mode_t>(owner << 6 | (mask != 8 ? mask : group) << 3 | other);
    return true;
#else
    (void)folder;
    (void)out;
    return false;
#endif
}

// The permissions a file created with mode 0666 gets in a folder: those its default ACL
// allows, where it has one (the umask does not apply then), else 0666 less the umask.
mode_t NewFileMode(const std::string& folder) {
    mode_t acl = 0;
    if (DefaultAclMode(folder, acl)) return static_cast<mode_t>(0666 & acl);
    return static_cast<mode_t>(0666 & ~CurrentUmask());
}

}  // namespace

CFile::~CFile() {
    if (m_open) ::close(m_h);
}

CFile::CFile(CFile&& other) noexcept : m_h(other.m_h), m_open(other.m_open) { other.m_open = false; }

CFile& CFile::operator=(CFile&& other) noexcept {
    if (this != &other) {
        if (m_open) ::close(m_h);
        m_h = other.m_h;
        m_open = other.m_open;
        other.m_open = false;
    }
    return *this;
}

CStatus CFile::Close() {
    if (!m_open) return CStatus::Success();
    m_open = false;
    // On Linux the descriptor is gone even when close reports an error: never retried.
    if (::close(m_h) != 0 && errno != EINTR) return OutputError("cannot write the output", errno);
    return CStatus::Success();
}

CStatus OpenForReading(const NativePath& path, CFile& out, SInputInfo& info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return CStatus::SystemFail(EStatus::OpenInput, "cannot open the input", errno, ESubject::Input);
    CFile f(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return CStatus::SystemFail(EStatus::OpenInput, "cannot examine the input", errno, ESubject::Input);
    if (S_ISDIR(st.st_mode)) return CStatus::Fail(EStatus::OpenInput, "the input is a folder", ESubject::Input);
    info.regular = S_ISREG(st.st_mode);
    info.size = info.regular ? static_cast<uint64_t>(st.st_size) : 0;
    out = std::move(f);
    return CStatus::Success();
}

bool ReadAt(const CFile& f, uint64_t offset, uint8_t* dst, size_t n) {
    while (n > 0) {
        const ssize_t got = ::pread(f.Get(), dst, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        dst += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

CStatus ReadSome(const CFile& f, uint8_t* dst, size_t n, size_t& got) {
    for (;;) {
        const ssize_t r = ::read(f.Get(), dst, n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return CStatus::SystemFail(EStatus::OpenInput, "cannot read the input", errno, ESubject::Input);
        got = static_cast<size_t>(r);
        return CStatus::Success();
    }
}

CStatus ProbeOutput(const NativePath& requested, SOutputTarget& out) {
    std::string p = requested;
    struct stat lst {};
    int hops = 0;
    bool absent = false;
    for (;; ++hops) {
        if (::lstat(p.c_str(), &lst) != 0) {
            // Only "there is nothing of that name" means a new file; any other failure (a
            // folder that cannot be searched, an I/O error) must not be taken for one.
            if (errno != ENOENT) return OutputError("cannot examine the output", errno);
            absent = true;
            break;
        }
        if (!S_ISLNK(lst.st_mode)) break;
        if (hops == kMaxLinks) return OutputError("cannot follow the output's links", ELOOP);
        CStatus st = CheckLinkOwner(p, lst);
        if (!st.ok()) return st;
        // A link to a pipe or device (/dev/stdout, /proc/self/fd/N) is written through as it
        // is: such links need not name a file at all ("pipe:[1234]").
        struct stat followed {};
        if (::stat(p.c_str(), &followed) == 0 && IsStream(followed.st_mode)) {
            out.kind = EOutputKind::Stream;
            out.path = p;
            return CStatus::Success();
        }
        std::string target;
        if (!(st = ReadLinkTarget(p, target)).ok()) return st;
        if (target.empty()) return OutputError("cannot follow the output's links", ENOENT);
        p = target[0] == '/' ? target : FolderOf(p) + "/" + target;
    }
    out.path = p;
    if (absent) {
        out.kind = EOutputKind::Absent;
    } else {
        if (S_ISREG(lst.st_mode)) {
            out.kind = EOutputKind::Regular;
            out.mode = static_cast<uint32_t>(lst.st_mode & 07777);
            out.owner = static_cast<uint32_t>(lst.st_uid);
            out.group = static_cast<uint32_t>(lst.st_gid);
            // Read-only for this caller by the permissions (mode bits and ACL), and for every
            // caller, root too, when the mode gives no one write permission (0444).
            out.readOnly = (lst.st_mode & 0222) == 0 ||
                           (::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES);
        } else if (S_ISDIR(lst.st_mode)) {
            out.kind = EOutputKind::Directory;
        } else if (IsStream(lst.st_mode)) {
            out.kind = EOutputKind::Stream;
        } else {
            out.kind = EOutputKind::Other;
        }
    }
    if (hops > 0 && (out.kind == EOutputKind::Regular || out.kind == EOutputKind::Absent)) {
        // The name found by reading the links must be the file the system reaches through
        // them (a link in /proc to a deleted file reads "NAME (deleted)", for one).
        struct stat followed {};
        const bool exists = ::stat(requested.c_str(), &followed) == 0;
        const bool same = out.kind == EOutputKind::Regular ? exists && followed.st_dev == lst.st_dev &&
                                                                 followed.st_ino == lst.st_ino
                                                           : !exists && errno == ENOENT;
        if (!same)
            return CStatus::Fail(EStatus::WriteOutput, "cannot tell which file the output's links lead to",
                                 ESubject::Output);
    }
    return CStatus::Success();
}

CStatus OpenStreamForWriting(SOutputTarget& target, CFile& out) {
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        out = CFile(fd);
        return CStatus::Success();
    }
    const int openError = errno;
    struct stat st {};
    if (openError == ENXIO && ::stat(target.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        // A socket in the file system is written through by connecting to it.
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        if (target.path.size() < sizeof addr.sun_path) {
            std::memcpy(addr.sun_path, target.path.c_str(), target.path.size() + 1);
            const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (s >= 0) {
                if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                    out = CFile(s);
                    return CStatus::Success();
                }
                const int e = errno;
                ::close(s);
                return OutputError("cannot connect to the output", e);
            }
        }
    }
    return OutputError("cannot open the output", openError);
}

CStatus CreateExclusive(const NativePath& path, CFile& out, bool& nameTaken) {
    nameTaken = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        nameTaken = errno == EEXIST;
        return OutputError("cannot create the output", errno);
    }
    out = CFile(fd);
    return CStatus::Success();
}

CStatus WriteAll(const CFile& f, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(f.Get(), data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return OutputError("cannot write the output", errno);
        if (put == 0) return OutputError("cannot write the output", EIO);
        data += put;
        n -= static_cast<size_t>(put);
    }
    return CStatus::Success();
}

CStatus WriteAllAt(const CFile& f, uint64_t offset, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t put = ::pwrite(f.Get(), data, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return OutputError("cannot write the output", errno);
        if (put == 0) return OutputError("cannot write the output", EIO);
        data += put;
        n -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return CStatus::Success();
}

CStatus GiveFinalAttributes(const CFile& f, const SOutputTarget& target) {
    if (target.kind != EOutputKind::Regular) {
        // A new file: the mode it would have had if created under its name.
        if (::fchmod(f.Get(), NewFileMode(FolderOf(target.path))) != 0)
            return OutputError("cannot give the output its permissions", errno);
        return CStatus::Success();
    }
    // The owner first: changing it may clear set-id bits, which the mode then restores. A
    // caller who may not give the file away keeps at least the group where it can.
    if (::fchown(f.Get(), static_cast<uid_t>(target.owner), static_cast<gid_t>(target.group)) != 0 &&
        ::fchown(f.Get(), static_cast<uid_t>(-1), static_cast<gid_t>(target.group)) != 0) {
        // neither is permitted: the file stays the caller's, as a new file would be
    }
    if (::fchmod(f.Get(), static_cast<mode_t>(target.mode)) != 0)
        return OutputError("cannot give the output its permissions", errno);
    return CStatus::Success();
}

CStatus FinishWriting(CFile& f) {
    // No fsync: the replacement is atomic, but forcing it to the disk is left to the system.
    return f.Close();
}

CStatus MoveIntoPlace(const NativePath& written, const SOutputTarget& target) {
    if (::rename(written.c_str(), target.path.c_str()) != 0)
        return OutputError(target.kind == EOutputKind::Regular ? "cannot replace the output" : "cannot create the output",
                           errno);
    return CStatus::Success();
}

void RemoveFile(const NativePath& path) { ::unlink(path.c_str()); }

bool RandomBytes(uint8_t* out, size_t n) {
#if defined(__linux__)
    while (n > 0) {
        const ssize_t got = ::getrandom(out, n, GRND_NONBLOCK);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out += got;
        n -= static_cast<size_t>(got);
    }
    if (n == 0) return true;
#endif
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    CFile f(fd);
    while (n > 0) {
        size_t got = 0;
        if (!ReadSome(f, out, n, got).ok() || got == 0) return false;
        out += got;
        n -= got;
    }
    return true;
}

}  // namespace platform
}  // namespace tbd
