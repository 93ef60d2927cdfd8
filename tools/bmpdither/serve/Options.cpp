#include "Options.h"

#include <cstring>

#include "ToolRules.h"

namespace bmpdither_serve {

namespace {

// --module: the record's defaults (the module's behaviour) of these, as the tool sets them.
bool SetModule(bmpdither_options& o, std::string& error) {
    bmpdither_option info;
    for (int i = 0; bmpdither_option_info(i, &info) == BMPDITHER_OK; ++i) {
        if (std::strcmp(info.name, "method") != 0 && std::strcmp(info.name, "gray") != 0 &&
            std::strcmp(info.name, "palette") != 0)
            continue;
        bmpdither_error e{};
        if (bmpdither_options_set(&o, info.name, info.record_default, &e) != BMPDITHER_OK) {
            error = e.reason;
            return false;
        }
    }
    return true;
}

bool IsOff(const std::string& v) { return v == "0" || v == "false" || v == "no" || v == "off"; }

}  // namespace

bool MakeOptions(const std::vector<SOption>& given, const std::string& devicesFile, bmpdither_options& out,
                 std::string& error) {
    bmpdither_options o;
    bmpdither_options_recommended(&o);
    std::string device;
    bool rotationGiven = false;
    for (const SOption& g : given) {
        if (g.name == "module") {
            if (g.hasValue && IsOff(g.value)) continue;
            if (!SetModule(o, error)) return false;
            continue;
        }
        if (g.name == "device") {  // applied last, under the options given beside it
            device = g.value;
            continue;
        }
        bmpdither_error e{};
        if (bmpdither_options_set(&o, g.name.c_str(), g.hasValue ? g.value.c_str() : nullptr, &e) != BMPDITHER_OK) {
            error = e.reason;
            return false;
        }
        rotationGiven = rotationGiven || g.name == "rotate";
    }
    if (!device.empty()) {
        bmpdither_error e{};
        if (bmpdither_options_set_device(&o, device.c_str(), devicesFile.empty() ? nullptr : devicesFile.c_str(),
                                         rotationGiven ? o.rotate : -1, &e) != BMPDITHER_OK) {
            error = e.reason;
            return false;
        }
    }
    if (!(error = bmpdither_tool::ToolRefusal(o)).empty()) return false;
    out = o;
    return true;
}

}  // namespace bmpdither_serve
