#include "CheckedSize.h"

#include "BmpRecords.h"

namespace tbd {

SOutputLayout OutputLayout(uint64_t width, uint64_t height) {
    SOutputLayout l;
    l.rowBytes = PaddedRowBytes(width, 8);
    l.imageBytes = l.rowBytes * height;  // both at most 2^20 + 3: no overflow
    l.fileBytes = l.imageBytes + kOutputPixelOffset;
    return l;
}

}  // namespace tbd
