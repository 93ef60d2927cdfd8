#include "EngineLists.h"

namespace bmpdither_tool {

std::string ShownText(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            out += c;
        } else {
            out += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
        }
    }
    return out;
}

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

std::vector<bmpdither_format> Formats() {
    std::vector<bmpdither_format> all;
    bmpdither_format f;
    for (int id = 1; bmpdither_format_info(id, &f) == BMPDITHER_OK; ++id) all.push_back(f);
    return all;
}

std::string FirstWord(const char* list) {
    const std::string s(list);
    return s.substr(0, s.find(' '));
}

std::string FormatList(EFormatList what, const char* last) {
    std::vector<std::string> items;
    for (const bmpdither_format& f : Formats()) {
        if (what == EFormatList::ReadNames ? !f.can_read : !f.can_write) continue;
        items.push_back(what == EFormatList::Keys         ? f.key
                        : what == EFormatList::Extensions ? FirstWord(f.output_extensions)
                                                          : f.name);
    }
    return Joined(items, last);
}

}  // namespace bmpdither_tool
