#include "EngineLists.h"

#include <cstdio>

#include "bmpdither.h"

namespace bmpdither_tool {

std::string Joined(const std::vector<std::string>& items, const char* last) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return text;
}

std::string ChoiceList(const char* option) {
    std::vector<std::string> names;
    for (int v = 0; bmpdither_choice_name(option, v) != nullptr; ++v) names.push_back(bmpdither_choice_name(option, v));
    return Joined(names);
}

bool Choose(const char* option, const char* what, const char* value, int& out, std::string& error) {
    out = bmpdither_choice_from_name(option, value);
    if (out >= 0) return true;
    error = std::string("unknown ") + what + " '" + value + "': choose " + ChoiceList(option);
    return false;
}

std::string ColoursText(const uint8_t* colours, const uint8_t* measured, unsigned count) {
    std::string text;
    char item[32];
    for (unsigned k = 0; k < count; ++k) {
        const uint8_t* n = colours + 3 * k;
        const uint8_t* m = measured + 3 * k;
        if (n[0] == m[0] && n[1] == m[1] && n[2] == m[2]) {
            std::snprintf(item, sizeof item, "#%02x%02x%02x", n[0], n[1], n[2]);
        } else {
            std::snprintf(item, sizeof item, "#%02x%02x%02x=#%02x%02x%02x", m[0], m[1], m[2], n[0], n[1], n[2]);
        }
        text += (k == 0 ? "" : ",") + std::string(item);
    }
    return text;
}

}  // namespace bmpdither_tool
