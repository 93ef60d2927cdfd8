#include "EngineLists.h"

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

}  // namespace bmpdither_tool
