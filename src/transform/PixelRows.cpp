/*
 * Holds the row-count guards for a picture stage's input: one tests a band against the rows left,
 * the other tests the total at the end.
 */
#include "PixelRows.h"

namespace tbd {

CStatus CheckBand(const SRowFormat& input, uint32_t rowsSoFar, uint32_t count) {
    if (count > input.height - rowsSoFar)
        return CStatus::Fail(EStatus::Internal, "a picture stage was fed more rows than the picture has");
    return CStatus::Success();
}

CStatus CheckComplete(const SRowFormat& input, uint32_t rowsSoFar) {
    if (rowsSoFar != input.height)
        return CStatus::Fail(EStatus::Internal, "a picture stage was finished before its last row");
    return CStatus::Success();
}

}  // namespace tbd
