// A small stand-in for a host's application framework, for tests: it keeps the registered
// extension modules in a list and searches their resources. The module looks up the Afx*
// entry points (see src/boundary/AfxFramework.h) by name; hosts use the AfxStandIn* calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AfxFramework.h"

#if defined(_WIN32)
#define AFX_STANDIN_API extern "C" __declspec(dllexport)
#else
#define AFX_STANDIN_API extern "C" __attribute__((visibility("default")))
#endif

AFX_STANDIN_API int32_t AfxInitExtensionModule(AFX_EXTENSION_MODULE* state, void* instance);
AFX_STANDIN_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE* state, int32_t all);
AFX_STANDIN_API AFX_MODULE_STATE* AfxGetModuleState(void);
AFX_STANDIN_API void* AfxNewDynLinkLibrary(void);
AFX_STANDIN_API void AfxConstructDynLinkLibrary(void* memory, AFX_EXTENSION_MODULE* state, int32_t systemLibrary);

// Host side.
AFX_STANDIN_API void AfxStandInRefuse(int32_t refuse);   // make AfxInitExtensionModule fail
AFX_STANDIN_API int32_t AfxStandInRegisteredCount(void);
// String `id` from the resources of the registered modules, as UTF-8; false when none has it.
AFX_STANDIN_API int32_t AfxStandInLoadString(uint32_t id, char* buffer, size_t size);
