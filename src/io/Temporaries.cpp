#include "Temporaries.h"

#include <atomic>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tbd {
namespace {

constexpr int kSlots = 1024;

// Each slot holds a name owned by the write that registered it. Once RemoveTemporaries has
// started, names are no longer freed (the process is about to exit), so the remover never
// reads freed memory; all accesses are sequentially consistent, so a write that clears its
// slot either sees the remover's flag or the remover sees the cleared slot.
std::atomic<NativeChar*> g_slots[kSlots];
std::atomic<bool> g_removing{false};

}  // namespace

int RegisterTemporary(const NativePath& path) {
    NativeChar* copy = new (std::nothrow) NativeChar[path.size() + 1];
    if (copy == nullptr) return -1;
    std::memcpy(copy, path.c_str(), (path.size() + 1) * sizeof(NativeChar));
    for (int i = 0; i < kSlots; ++i) {
        NativeChar* expected = nullptr;
        if (g_slots[i].compare_exchange_strong(expected, copy)) return i;
    }
    delete[] copy;
    return -1;
}

void UnregisterTemporary(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    NativeChar* name = g_slots[slot].exchange(nullptr);
    if (!g_removing.load()) delete[] name;
}

void RemoveTemporaries() {
    g_removing.store(true);
    for (int i = 0; i < kSlots; ++i) {
        const NativeChar* name = g_slots[i].load();
        if (name == nullptr) continue;
#if defined(_WIN32)
        DeleteFileW(name);
#else
        unlink(name);
#endif
    }
}

}  // namespace tbd
