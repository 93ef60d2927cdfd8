/* Faults for the write-path tests, injected with LD_PRELOAD into an unchanged program.
 *
 *   TBD_FAIL_ALLOC_AT=N      the Nth allocation of at least TBD_FAIL_ALLOC_MIN bytes (default
 *                            65536) fails: malloc, calloc, realloc, the aligned allocators and
 *                            anonymous mmap; TBD_FAIL_ALLOC_ALL=1 fails every one from the Nth.
 *   TBD_STALL_WRITE=FILE     the Nth write (TBD_STALL_AT, default 1) to a file whose name holds
 *                            ".tmp-" creates FILE and then waits forever, so that a test can
 *                            interrupt the program in the middle of writing an output.
 *   TBD_FAIL_READ_AT=N       the Nth read at an offset (pread64) of at least 65536 bytes fails
 *                            with EIO: a picture's input failing in the middle of its rows.
 *   TBD_FAIL_WRITE_AT=N      the Nth write (write or pwrite64) to a file whose name holds ".tmp-"
 *                            fails with ENOSPC: an output failing in the middle of its rows.
 *
 * At exit the number of counted allocations goes to the file TBD_FAIL_ALLOC_COUNT names, if set.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static long g_failAt = -1, g_count = 0;
static size_t g_min = 65536;
static int g_failAll = 0, g_ready = 0;

static void Setup(void) {
    if (g_ready) return;
    g_ready = 1;
    const char* at = getenv("TBD_FAIL_ALLOC_AT");
    const char* min = getenv("TBD_FAIL_ALLOC_MIN");
    const char* all = getenv("TBD_FAIL_ALLOC_ALL");
    if (at != NULL) g_failAt = atol(at);
    if (min != NULL) g_min = (size_t)atol(min);
    g_failAll = all != NULL && *all == '1';
}

/* Whether this allocation of n bytes is to fail. */
static int Fails(size_t n) {
    Setup();
    if (g_failAt < 0 || n < g_min) return 0;
    const long k = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
    return k == g_failAt || (g_failAll && k > g_failAt);
}

void* malloc(size_t n) { return Fails(n) ? NULL : __libc_malloc(n); }
void* calloc(size_t a, size_t b) { return Fails(a * b) ? NULL : __libc_calloc(a, b); }
void* realloc(void* p, size_t n) { return Fails(n) ? NULL : __libc_realloc(p, n); }
void* memalign(size_t align, size_t n) { return Fails(n) ? NULL : __libc_memalign(align, n); }
void* aligned_alloc(size_t align, size_t n) { return Fails(n) ? NULL : __libc_memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
    if (Fails(n)) return 12; /* ENOMEM */
    *out = __libc_memalign(align, n);
    return *out == NULL ? 12 : 0;
}

void* mmap(void* addr, size_t n, int prot, int flags, int fd, off_t off) {
    if ((flags & MAP_ANONYMOUS) && Fails(n)) return MAP_FAILED;
    return (void*)syscall(SYS_mmap, addr, n, prot, flags, fd, off);
}

static long g_stallCount = 0, g_readCount = 0, g_writeCount = 0;

/* Whether fd is a file whose name holds ".tmp-": an output's temporary. */
static int IsTemporary(int fd) {
    char link[64], name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, name, sizeof name - 1);
    if (len <= 0) return 0;
    name[len] = '\0';
    return strstr(name, ".tmp-") != NULL;
}

/* Whether this write to fd is the one TBD_FAIL_WRITE_AT asks to fail. */
static int WriteFails(int fd) {
    const char* at = getenv("TBD_FAIL_WRITE_AT");
    if (at == NULL || !IsTemporary(fd)) return 0;
    return __atomic_add_fetch(&g_writeCount, 1, __ATOMIC_SEQ_CST) == atol(at);
}

/* The library reads and writes at offsets through the 64-bit calls. */
ssize_t pread64(int fd, void* buf, size_t n, off64_t off) {
    static ssize_t (*real)(int, void*, size_t, off64_t) = NULL;
    if (real == NULL) real = (ssize_t(*)(int, void*, size_t, off64_t))dlsym(RTLD_NEXT, "pread64");
    const char* at = getenv("TBD_FAIL_READ_AT");
    if (at != NULL && n >= 65536 && __atomic_add_fetch(&g_readCount, 1, __ATOMIC_SEQ_CST) == atol(at)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off) {
    static ssize_t (*real)(int, const void*, size_t, off64_t) = NULL;
    if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, off64_t))dlsym(RTLD_NEXT, "pwrite64");
    if (WriteFails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buf, n, off);
}

ssize_t write(int fd, const void* buf, size_t n) {
    static ssize_t (*real)(int, const void*, size_t) = NULL;
    if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (WriteFails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    const char* marker = getenv("TBD_STALL_WRITE");
    if (marker != NULL) {
        char link[64], name[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t len = readlink(link, name, sizeof name - 1);
        if (len > 0) {
            name[len] = '\0';
            const char* at = getenv("TBD_STALL_AT");
            if (strstr(name, ".tmp-") != NULL &&
                __atomic_add_fetch(&g_stallCount, 1, __ATOMIC_SEQ_CST) == (at != NULL ? atol(at) : 1)) {
                close(open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                for (;;) pause();
            }
        }
    }
    return real(fd, buf, n);
}

__attribute__((destructor)) static void ReportCount(void) {
    const char* path = getenv("TBD_FAIL_ALLOC_COUNT");
    if (path == NULL) return;
    FILE* f = fopen(path, "w");
    if (f == NULL) return;
    fprintf(f, "%ld\n", g_count);
    fclose(f);
}
