// Linux hosts of the module. With the stand-in framework linked in (this program): the
// module is registered after dlopen, its string 101 and version block are found through the
// framework's resource search, and it is gone after dlclose. Without a framework
// (--no-framework: the framework is never asked): it loads and dithers the same.
//   linux_host LIBRARY SAMPLE.bmp WORKDIR [--refuse]
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "AfxStandIn.h"
#include "HostChecks.h"
#include "TarvoskBMPDithering.h"

using hostchecks::Check;

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const bool refuse = argc > 4 && std::strcmp(argv[4], "--refuse") == 0;
    AfxStandInRefuse(refuse);
    int marker = 0;
    AfxGetModuleState()->m_classList = &marker;  // what the extension hook must set aside

    Check(AfxStandInRegisteredCount() == 0, "nothing registered before loading");
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    Check(lib != nullptr, "dlopen");
    if (lib == nullptr) return 1;
    char text[256] = "";
    if (refuse) {
        // A library cannot fail its own loading: refused, it stays loaded and unregistered.
        Check(AfxStandInRegisteredCount() == 0, "a refused module is not registered");
    } else {
        Check(AfxStandInRegisteredCount() == 1, "registered after dlopen");
        Check(AfxGetModuleState()->m_pClassInit == &marker && AfxGetModuleState()->m_classList == nullptr,
              "the hook moved the class list to its saved-initial slot");
        Check(AfxStandInLoadString(101, text, sizeof text) == 1, "string 101 found through the resource search");
        Check(std::strcmp(text, "Windows sockets initialization failed.") == 0, "string 101's text");
    }
    auto dither = reinterpret_cast<int32_t (*)(const char16_t*, const char16_t*)>(dlsym(lib, "BMPDitherDLL"));
    Check(dither != nullptr, "BMPDitherDLL found by name");
    const std::string out = std::string(argv[3]) + "/framework-host.bmp";
    Check(dither && dither(Wide(argv[2]).c_str(), Wide(out).c_str()) == BMPDITHER_OK, "the call works in this host");
    Check(dlclose(lib) == 0, "dlclose");
    Check(AfxStandInRegisteredCount() == 0, "unregistered after dlclose");
    Check(AfxStandInLoadString(101, text, sizeof text) == 0, "string 101 gone with the module");
    return hostchecks::Report();
}
