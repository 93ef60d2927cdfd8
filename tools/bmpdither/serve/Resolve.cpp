#include "Resolve.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace bmpdither_serve {

namespace {

// O_NONBLOCK: a FIFO in the root must not hang the request; regular files ignore it.
constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

std::atomic<bool> g_noOpenat2{false};

int Openat2(int rootFd, const std::string& path, int flags) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how));
#else
    (void)rootFd, (void)path, (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

int Walk(int rootFd, const std::string& path, int flags) {
    int dir = rootFd;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const bool last = slash == std::string::npos;
        // "..", like a symlink, would step out: the walk takes plain names only
        if (name.empty() || name == "." || name == "..") {
            if (dir != rootFd) close(dir);
            errno = ENOENT;
            return -1;
        }
        const int fd = openat(dir, name.c_str(), (last ? flags : kFlags | O_DIRECTORY) | O_NOFOLLOW);
        if (dir != rootFd) close(dir);
        if (fd < 0 || last) return fd;
        dir = fd;
        start = slash + 1;
    }
}

}  // namespace

int OpenBeneath(int rootFd, const std::string& path, bool folder, EResolver how) {
    const int flags = kFlags | (folder ? O_DIRECTORY : 0);
    int fd = -1;
    if (how == EResolver::Auto && !g_noOpenat2.load()) {
        fd = Openat2(rootFd, path, flags);
        // an old kernel, or a sandbox that refuses the call: the walk from then on
        if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
            g_noOpenat2 = true;
            fd = Walk(rootFd, path, flags);
        }
    } else {
        fd = Walk(rootFd, path, flags);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace bmpdither_serve
