// The signatures of the formats read through libraries, for the format table: the first bytes
// of their files.
#include <cstring>

#include "FormatCodecs.h"

namespace tbd {

bool LooksLikePng(const uint8_t* head, size_t n) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= 8 && std::memcmp(head, kSignature, 8) == 0;
}

bool LooksLikeJpeg(const uint8_t* head, size_t n) { return n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF; }

bool LooksLikeTiff(const uint8_t* head, size_t n) {
    if (n < 4) return false;
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

}  // namespace tbd
