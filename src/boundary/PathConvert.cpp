/*
 * Turns zero-terminated UTF-16 into UTF-8, joining surrogate pairs and refusing unpaired ones,
 * null and empty paths. After a refusal `out` may hold the part converted so far.
 */
#include "PathConvert.h"

#include <cstdint>

namespace tbd {

bool WidePathToUtf8(const BMPDitherPathChar* wide, std::string& out) {
    out.clear();
    if (wide == nullptr || wide[0] == 0) return false;
    for (size_t i = 0; wide[i] != 0; ++i) {
        uint32_t cp = static_cast<uint16_t>(wide[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Reading one unit ahead stays inside the string: at worst it is the terminator, which
            // fails the range test.
            const uint32_t low = static_cast<uint16_t>(wide[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF) return false;  // high surrogate without its pair
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, stored below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;  // low surrogate on its own
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return true;
}

}  // namespace tbd
