// The resources the module carries on platforms without PE resources: the same version
// block, string table and type library as the Windows DLL's, in a directory that the host
// framework's resource search reads once the module is registered.

#include "AfxFramework.h"
#include "TypeLibData.h"  // generated from resources/TarvoskBMPDithering.tlb
#include "VersionInfo.h"

namespace {

const uint16_t kVersionNumbers[4] = {TBD_VERSION_NUMBERS};

const TBD_VERSION_STRING kVersionStrings[] = {
    {"CompanyName", TBD_COMPANY_NAME},
    {"FileDescription", TBD_FILE_DESCRIPTION},
    {"FileVersion", TBD_FILE_VERSION},
    {"InternalName", TBD_INTERNAL_NAME},
    {"LegalTrademarks", TBD_LEGAL_TRADEMARKS},
    {"OLESelfRegister", TBD_OLE_SELF_REGISTER},
    {"OriginalFilename", TBD_ORIGINAL_FILENAME},
    {"ProductName", TBD_PRODUCT_NAME},
    {"ProductVersion", TBD_PRODUCT_VERSION},
    {"StringBlock", TBD_STRING_BLOCK},
};

const char kSocketsInitFailed[] = TBD_STR_SOCKETS_INIT_FAILED;

const TBD_RESOURCE kEntries[] = {
    {"VERSION", 1, kVersionStrings, sizeof kVersionStrings / sizeof kVersionStrings[0]},
    {"VERSIONNUMBERS", 1, kVersionNumbers, sizeof kVersionNumbers},
    {"STRING", TBD_IDS_SOCKETS_INIT_FAILED, kSocketsInitFailed, sizeof kSocketsInitFailed - 1},
    {"TYPELIB", TBD_TYPELIB_ID, kTypeLib, sizeof kTypeLib},
};

}  // namespace

extern const TBD_RESOURCE_DIRECTORY g_tbdResources;
const TBD_RESOURCE_DIRECTORY g_tbdResources = {kTbdResourceMagic, sizeof kEntries / sizeof kEntries[0], kEntries};
