// Fuzz target: a user's devices file. Any bytes are parsed or refused with a reason naming a
// line; every row parsed prints as a line that parses back to the same row, and plans a
// geometry for a phone photo.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DevicesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tbd;
    static const char* const palettes[] = {"bw", "gray4", "gray16", "bwr", "bwy", "bwry", "acep7", "spectra6"};
    std::vector<SDevice> rows;
    std::string why;
    const bool ok = ParseDevicesFile(reinterpret_cast<const char*>(data), size, size % 2 ? palettes : nullptr,
                                     size % 2 ? 8 : 0, rows, why);
    if (!ok) {
        if (size <= kMaxDevicesFileBytes && why.compare(0, 5, "line ") != 0) std::abort();
        return 0;
    }
    std::string text;
    for (const SDevice& d : rows) {
        text += FormatDevice(d) + "\n";
        SGeometryPlan plan;
        if (PlanGeometry(4032, 3024, DeviceGeometry(d), plan) != nullptr) std::abort();
    }
    std::vector<SDevice> again;
    if (!ParseDevicesFile(text.data(), text.size(), nullptr, 0, again, why) || again.size() != rows.size()) std::abort();
    for (size_t i = 0; i < rows.size(); ++i)
        if (again[i].name != rows[i].name || again[i].width != rows[i].width || again[i].height != rows[i].height ||
            again[i].palette != rows[i].palette || again[i].levels != rows[i].levels || again[i].dpi != rows[i].dpi ||
            again[i].description != rows[i].description)
            std::abort();
    return 0;
}

#if defined(TBD_FUZZ_REPLAY_MAIN)
#include "ReplayMain.inc"
#endif
