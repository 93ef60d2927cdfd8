// What the module expects of the application framework of its host: the records it shares
// with the framework and the entry points it looks up by name when it is loaded. A host
// without these entry points has no framework; the module then does not register, and the
// exported call works the same.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The framework's per-module state, as the extension-module hook sees it.
struct AFX_MODULE_STATE {
    void* m_classList;      // head of the runtime class list
    void* m_factoryList;    // head of the class factory list
    void* m_pClassInit;     // saved-initial slots the hook moves the lists into
    void* m_pFactoryInit;
};

// The extension module's registration record, filled by the framework.
struct AFX_EXTENSION_MODULE {
    int32_t bInitialized;
    void* hModule;            // the module instance
    void* hResource;          // where the framework looks up the module's resources
    void* pFirstSharedClass;
    void* pFirstSharedFactory;
};

// One resource the module carries where there are no PE resources: the framework's
// resource search walks TBD_RESOURCE_DIRECTORY.entries of each registered module, whose
// hResource points at the directory.
struct TBD_RESOURCE {
    const char* type;  // "VERSION", "STRING", "TYPELIB"
    uint32_t id;
    const void* data;
    uint32_t size;
};
struct TBD_VERSION_STRING {
    const char* key;
    const char* value;
};
struct TBD_RESOURCE_DIRECTORY {
    uint32_t magic;  // kTbdResourceMagic
    uint32_t count;
    const TBD_RESOURCE* entries;
};

// Entry points, looked up by these names.
typedef int32_t (*PFN_AfxInitExtensionModule)(AFX_EXTENSION_MODULE* state, void* instance);
typedef void (*PFN_AfxTermExtensionModule)(AFX_EXTENSION_MODULE* state, int32_t all);
typedef AFX_MODULE_STATE* (*PFN_AfxGetModuleState)(void);
// The framework's operator new for a CDynLinkLibrary (may give null) and its constructor.
typedef void* (*PFN_AfxNewDynLinkLibrary)(void);
typedef void (*PFN_AfxConstructDynLinkLibrary)(void* memory, AFX_EXTENSION_MODULE* state, int32_t systemLibrary);

}  // extern "C"

constexpr uint32_t kTbdResourceMagic = 0x53524254;  // "TBRS"
