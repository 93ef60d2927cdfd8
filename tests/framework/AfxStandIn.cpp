/*
 * Keeps a linked list of registered extension modules and answers string lookups by walking it. A
 * module is initialised first, which records its handles in its state; then an entry is allocated
 * and constructed from that state, and termination unlinks and frees it. One mutex guards the list
 * and the refusal switch, while the shared module state is also handed out by pointer, where the
 * lock does not cover its use.
 */
#include "AfxStandIn.h"

#include <cstring>
#include <mutex>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

struct CDynLinkLibrary {
    AFX_EXTENSION_MODULE* state;
    int32_t systemLibrary;
    void* hModule;
    void* hResource;
    CDynLinkLibrary* next;
};

std::mutex g_lock;
AFX_MODULE_STATE g_moduleState = {};
CDynLinkLibrary* g_libraries = nullptr;
bool g_refuse = false;

bool LoadFrom(const CDynLinkLibrary* lib, uint32_t id, char* buffer, size_t size) {
#if defined(_WIN32)
    wchar_t wide[512];
    const int n = LoadStringW(static_cast<HMODULE>(lib->hResource), id, wide, 512);
    if (n <= 0) return false;
    // LoadStringW does not count the terminator, so n + 1 has it converted along with the text.
    return WideCharToMultiByte(CP_UTF8, 0, wide, n + 1, buffer, static_cast<int>(size), nullptr, nullptr) > 0;
#else
    const auto* dir = static_cast<const TBD_RESOURCE_DIRECTORY*>(lib->hResource);
    if (dir == nullptr || dir->magic != kTbdResourceMagic) return false;
    for (uint32_t i = 0; i < dir->count; ++i) {
        const TBD_RESOURCE& r = dir->entries[i];
        // Strictly less, to leave a byte for the terminator: a 255-byte string fits a 256-byte
        // buffer, a 256-byte one counts as not found.
        if (std::strcmp(r.type, "STRING") == 0 && r.id == id && r.size < size) {
            std::memcpy(buffer, r.data, r.size);
            buffer[r.size] = '\0';
            return true;
        }
    }
    return false;
#endif
}

}  // namespace

int32_t AfxInitExtensionModule(AFX_EXTENSION_MODULE* state, void* instance) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_refuse) return 0;
    // A repeated call succeeds and leaves the handles and saved lists as they were.
    if (state->bInitialized) return 1;
    state->hModule = instance;
    state->hResource = instance;
    // The classes and factories the module's start-up set aside become its shared lists.
    state->pFirstSharedClass = g_moduleState.m_pClassInit;
    state->pFirstSharedFactory = g_moduleState.m_pFactoryInit;
    state->bInitialized = 1;
    return 1;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE* state, int32_t /*all*/) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Walking the links rather than the entries lets the head be removed like any other. After a
    // removal p stays put, since its link already names the next entry.
    for (CDynLinkLibrary** p = &g_libraries; *p != nullptr;) {
        if ((*p)->state == state) {
            CDynLinkLibrary* gone = *p;
            *p = gone->next;
            ::operator delete(gone);
        } else {
            p = &(*p)->next;
        }
    }
    state->bInitialized = 0;
}

AFX_MODULE_STATE* AfxGetModuleState(void) { return &g_moduleState; }

// Raw memory only, null when there is none; the entry is linked in by the construct call and
// released by AfxTermExtensionModule.
void* AfxNewDynLinkLibrary(void) { return ::operator new(sizeof(CDynLinkLibrary), std::nothrow); }

void AfxConstructDynLinkLibrary(void* memory, AFX_EXTENSION_MODULE* state, int32_t systemLibrary) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Copies the handles out of state, so initialisation has to come first. The new entry becomes
    // the head, and a lookup therefore tries the latest module first.
    g_libraries = new (memory) CDynLinkLibrary{state, systemLibrary, state->hModule, state->hResource, g_libraries};
}

void AfxStandInRefuse(int32_t refuse) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_refuse = refuse != 0;
}

int32_t AfxStandInRegisteredCount(void) {
    std::lock_guard<std::mutex> lock(g_lock);
    int32_t n = 0;
    for (const CDynLinkLibrary* p = g_libraries; p != nullptr; p = p->next) ++n;
    return n;
}

int32_t AfxStandInLoadString(uint32_t id, char* buffer, size_t size) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (const CDynLinkLibrary* p = g_libraries; p != nullptr; p = p->next)
        if (LoadFrom(p, id, buffer, size)) return 1;
    return 0;
}
