// The module's life in its host: registration with the host's application framework when a
// process loads the module, and leaving it when the process unloads it.
//
// Loading runs the framework's extension-module hook, then DllMain (process attach), which
// registers the module: AfxInitExtensionModule, then a CDynLinkLibrary handed to the
// framework. Unloading runs DllMain (process detach), which leaves, then the hook again.
// On Windows the loader calls DllMain; elsewhere the library's load and unload hooks do.

#include "AfxFramework.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// All zero when the module is loaded; filled by the framework at registration.
AFX_EXTENSION_MODULE g_extensionModule = {};

struct SFramework {
    PFN_AfxInitExtensionModule init = nullptr;
    PFN_AfxTermExtensionModule term = nullptr;
    PFN_AfxGetModuleState moduleState = nullptr;
    PFN_AfxNewDynLinkLibrary newLibrary = nullptr;
    PFN_AfxConstructDynLinkLibrary constructLibrary = nullptr;
    bool present() const { return init && term && moduleState && newLibrary && constructLibrary; }
};
SFramework g_framework;

void* FindInHost(const char* name) {
#if defined(_WIN32)
    // The framework lives in the host program, which exports its entry points.
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), name));
#else
    return dlsym(RTLD_DEFAULT, name);
#endif
}

template <class F>
F Lookup(const char* name) {
    return reinterpret_cast<F>(FindInHost(name));
}

void FindFramework() {
    g_framework.init = Lookup<PFN_AfxInitExtensionModule>("AfxInitExtensionModule");
    g_framework.term = Lookup<PFN_AfxTermExtensionModule>("AfxTermExtensionModule");
    g_framework.moduleState = Lookup<PFN_AfxGetModuleState>("AfxGetModuleState");
    g_framework.newLibrary = Lookup<PFN_AfxNewDynLinkLibrary>("AfxNewDynLinkLibrary");
    g_framework.constructLibrary = Lookup<PFN_AfxConstructDynLinkLibrary>("AfxConstructDynLinkLibrary");
}

constexpr unsigned kProcessDetach = 0;
constexpr unsigned kProcessAttach = 1;

// The framework's extension-module hook: before process attach it moves the current module
// state's class and factory lists into the saved-initial slots and leaves both empty; after
// process detach it does nothing.
void ExtensionModuleHook(unsigned reason) {
    if (reason != kProcessAttach || !g_framework.present()) return;
    AFX_MODULE_STATE* state = g_framework.moduleState();
    if (state == nullptr) return;
    state->m_pClassInit = state->m_classList;
    state->m_pFactoryInit = state->m_factoryList;
    state->m_classList = nullptr;
    state->m_factoryList = nullptr;
}

int ModuleEntry(void* instance, unsigned reason) {
    if (!g_framework.present()) return 1;  // no framework in this host: nothing to register
    if (reason == kProcessAttach) {
        if (!g_framework.init(&g_extensionModule, instance)) return 0;  // refused: the load fails
        // The object belongs to the framework from here on; the module never deletes it.
        if (void* memory = g_framework.newLibrary()) g_framework.constructLibrary(memory, &g_extensionModule, 0);
        return 1;
    }
    if (reason == kProcessDetach) g_framework.term(&g_extensionModule, 0);
    return 1;  // thread notifications: nothing to do
}

}  // namespace

#if defined(_WIN32)

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        FindFramework();
        ExtensionModuleHook(kProcessAttach);
    }
    const BOOL ok = ModuleEntry(instance, reason) ? TRUE : FALSE;
    if (reason == DLL_PROCESS_DETACH) ExtensionModuleHook(kProcessDetach);
    return ok;
}

#else

extern const TBD_RESOURCE_DIRECTORY g_tbdResources;

namespace {

// The module's instance handle where there is no loader handle: its resource directory,
// which the framework records as the place to search.
void* Instance() { return const_cast<TBD_RESOURCE_DIRECTORY*>(&g_tbdResources); }

// The same entry callback as on Windows, run by the load and unload hooks below.
int DllMain(void* instance, unsigned reason, void* /*reserved*/) { return ModuleEntry(instance, reason); }

__attribute__((constructor)) void OnLoad() {
    FindFramework();
    ExtensionModuleHook(kProcessAttach);
    // A library cannot fail its own loading here; a refused registration leaves the module
    // loaded and unregistered, and the exported call works the same.
    if (!DllMain(Instance(), kProcessAttach, nullptr)) g_framework = SFramework{};
}

__attribute__((destructor)) void OnUnload() {
    DllMain(Instance(), kProcessDetach, nullptr);
    ExtensionModuleHook(kProcessDetach);
}

}  // namespace

#endif
