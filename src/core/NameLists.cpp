#include "NameLists.h"

#include <cstring>

namespace tbd {

std::string LowerAscii(const char* text) {
    std::string s(text);
    for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

bool NameListHas(const char* list, const std::string& word) {
    for (const char* p = list; *p != '\0';) {
        while (*p == ' ') ++p;
        const size_t n = std::strcspn(p, " ");
        if (n > 0 && n == word.size() && std::memcmp(p, word.data(), n) == 0) return true;
        p += n;
    }
    return false;
}

std::string ListInWords(const char* list) {
    std::string text;
    for (const char* p = list; *p != '\0';) {
        while (*p == ' ') ++p;
        const char* word = p;
        const size_t n = std::strcspn(p, " ");
        if (n == 0) break;
        p += n;
        while (*p == ' ') ++p;
        text += (text.empty() ? "" : *p == '\0' ? " or " : ", ") + std::string(word, n);
    }
    return text;
}

}  // namespace tbd
