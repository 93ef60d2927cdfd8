#include "EngineLists.h"

#include <cstdio>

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
