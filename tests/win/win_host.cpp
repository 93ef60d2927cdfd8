// The Windows DLL in a Windows host (run under Wine). The stand-in framework is part of this
// program and exported from it, as a framework is part of its host. Checks: load by name,
// registration, exports by name and ordinal, a non-ASCII path, the version block, string 101,
// the type library, unloading; with --refuse, a framework that refuses makes the load fail.
//   win_host SAMPLE.bmp WORKDIR [--refuse]
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AfxStandIn.h"
#include "HostChecks.h"
#include "BMPImage.h"
#include "DitherJob.h"

using hostchecks::Check;

namespace {

std::wstring Widen(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

std::vector<uint8_t> ReadAll(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    uint8_t block[65536];
    DWORD got = 0;
    while (ReadFile(h, block, sizeof block, &got, nullptr) && got > 0) bytes.insert(bytes.end(), block, block + got);
    CloseHandle(h);
    return bytes;
}

// The names in the DLL's export table, and its ordinal base.
std::vector<std::string> ExportNames(HMODULE module, DWORD& base, DWORD& functions) {
    auto* bytes = reinterpret_cast<const uint8_t*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(bytes + dir.VirtualAddress);
    base = exp->Base;
    functions = exp->NumberOfFunctions;
    std::vector<std::string> names;
    auto* nameRvas = reinterpret_cast<const DWORD*>(bytes + exp->AddressOfNames);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) names.emplace_back(reinterpret_cast<const char*>(bytes + nameRvas[i]));
    return names;
}

std::wstring VersionString(const std::vector<uint8_t>& block, const wchar_t* key, bool& found) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    void* value = nullptr;
    UINT len = 0;
    found = VerQueryValueW(block.data(), path.c_str(), &value, &len) != 0;
    return found && value && len > 0 ? std::wstring(static_cast<const wchar_t*>(value)) : std::wstring();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string sample = argv[1], work = argv[2];
    const bool refuse = argc > 3 && std::strcmp(argv[3], "--refuse") == 0;
    AfxStandInRefuse(refuse);
    int marker = 0;
    AfxGetModuleState()->m_classList = &marker;

    HMODULE dll = LoadLibraryW(L"TARVOSKBMPDITHERING.dll");
    if (refuse) {
        const DWORD error = GetLastError();
        Check(dll == nullptr, "a refusing framework makes the load fail");
        Check(error == ERROR_DLL_INIT_FAILED, "the load fails with ERROR_DLL_INIT_FAILED");
        Check(AfxStandInRegisteredCount() == 0, "nothing registered");
        return hostchecks::Report();
    }
    Check(dll != nullptr, "LoadLibrary by name");
    if (dll == nullptr) return 1;
    Check(AfxStandInRegisteredCount() == 1, "registered with the framework");
    Check(AfxGetModuleState()->m_pClassInit == &marker && AfxGetModuleState()->m_classList == nullptr,
          "the extension hook set the class list aside");
    char text[256] = "";
    Check(AfxStandInLoadString(101, text, sizeof text) == 1 && std::strcmp(text, "Windows sockets initialization failed.") == 0,
          "string 101 through the framework's resource search");

    // Exports: BMPDitherDLL at ordinal 1 and nothing else.
    using Dither = int32_t(__cdecl*)(const wchar_t*, const wchar_t*);
    auto byName = reinterpret_cast<Dither>(GetProcAddress(dll, "BMPDitherDLL"));
    auto byOrdinal = reinterpret_cast<Dither>(GetProcAddress(dll, MAKEINTRESOURCEA(1)));
    Check(byName != nullptr && byName == byOrdinal, "BMPDitherDLL by name and by ordinal 1");
    Check(GetProcAddress(dll, MAKEINTRESOURCEA(2)) == nullptr, "no ordinal 2");
    DWORD base = 0, functions = 0;
    const std::vector<std::string> names = ExportNames(dll, base, functions);
    Check(names.size() == 1 && names[0] == "BMPDitherDLL" && base == 1 && functions == 1, "export table holds only BMPDitherDLL @1");

    // A path outside ASCII, with a character outside the Basic Multilingual Plane.
    const std::wstring wsample = Widen(sample);
    const std::wstring in = Widen(work) + L"\\gr\u00fc\u00df-\u65e5\u672c-\U0001F600.bmp";
    const std::wstring out = Widen(work) + L"\\\u00e9t\u00e9-\u0434\u0438\u0437\u0435\u0440-\U0001F600.bmp";
    Check(CopyFileW(wsample.c_str(), in.c_str(), FALSE) != 0, "copy the sample to a non-ASCII name");
    DeleteFileW(out.c_str());
    Check(byName && byName(in.c_str(), out.c_str()) == 999, "BMPDitherDLL on non-ASCII paths returns 999");
    std::vector<uint8_t> expected;
    {
        const std::vector<uint8_t> src = ReadAll(wsample);
        tbd::CBMPImage img;
        Check(img.LoadFromMemory(src.data(), src.size()) && tbd::DitherImage(img).ok() && img.SaveToMemory(expected),
              "reference dither in memory");
    }
    Check(!expected.empty() && ReadAll(out) == expected, "the output holds the dithered picture");
    Check(byName && byName(nullptr, out.c_str()) == 1, "a null path gives the invalid-path code");

    // The version block.
    wchar_t dllPath[MAX_PATH];
    GetModuleFileNameW(dll, dllPath, MAX_PATH);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(dllPath, &handle);
    std::vector<uint8_t> block(size);
    Check(size > 0 && GetFileVersionInfoW(dllPath, 0, size, block.data()), "version block present");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLen = 0;
    Check(size > 0 && VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLen) && fixed &&
              fixed->dwFileVersionMS == 0x00010000 && fixed->dwFileVersionLS == 0x00000001 &&
              fixed->dwProductVersionMS == 0x00010000 && fixed->dwProductVersionLS == 0x00000001 &&
              fixed->dwFileType == VFT_DLL,
          "numeric version 1.0.0.1, file type DLL");
    struct { const wchar_t* key; const wchar_t* value; } strings[] = {
        {L"FileDescription", L"TarvoskBMPDithering DLL"},
        {L"FileVersion", L"1, 0, 0, 1"},
        {L"InternalName", L"TarvoskBMPDithering"},
        {L"OriginalFilename", L"TarvoskBMPDithering.DLL"},
        {L"ProductName", L"TarvoskBMPDithering Dynamic Link Library"},
        {L"ProductVersion", L"1, 0, 0, 1"},
        {L"CompanyName", L""},
        {L"LegalTrademarks", L""},
        {L"OLESelfRegister", L""},
    };
    for (const auto& s : strings) {
        bool found = false;
        const std::wstring v = size > 0 ? VersionString(block, s.key, found) : std::wstring();
        Check(found && v == s.value, "a version string of block 040904B0");
    }

    // String table and type library, read by Windows itself.
    wchar_t buffer[256] = L"";
    Check(LoadStringW(dll, 101, buffer, 256) > 0 && std::wstring(buffer) == L"Windows sockets initialization failed.",
          "LoadString 101");
    ITypeLib* typeLib = nullptr;
    Check(SUCCEEDED(LoadTypeLibEx(dllPath, REGKIND_NONE, &typeLib)) && typeLib != nullptr, "type library loads");
    if (typeLib) {
        BSTR name = nullptr;
        Check(SUCCEEDED(typeLib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr)) && name &&
                  std::wstring(name) == L"TarvoskBMPDithering",
              "type library name");
        SysFreeString(name);
        Check(typeLib->GetTypeInfoCount() == 0, "type library declares no types");
        typeLib->Release();
    }

    Check(FreeLibrary(dll) != 0, "FreeLibrary");
    Check(AfxStandInRegisteredCount() == 0, "unregistered after unloading");
    return hostchecks::Report();
}
