#include "Orientation.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace tbd {

SPictureInfo ShownInfo(const SPictureInfo& stored) {
    SPictureInfo shown = stored;
    shown.orientation = 1;
    if (!SwapsSides(stored.orientation)) return shown;
    std::swap(shown.width, shown.height);
    std::swap(shown.resolution.x, shown.resolution.y);
    std::swap(shown.decoded.fullWidth, shown.decoded.fullHeight);
    return shown;
}

void PlaceStoredRow(int orientation, uint32_t width, uint32_t height, uint32_t y, const uint8_t* row, uint32_t bytes,
                    uint8_t* shown) {
    const int64_t w = width, h = height, yy = y;
    const int64_t shownWidth = SwapsSides(orientation) ? h : w;
    // Where the row's first pixel is shown, and how far each next one goes (in pixels).
    int64_t X = 0, Y = yy, dX = 1, dY = 0;
    switch (orientation) {
        case 2: X = w - 1; dX = -1; break;
        case 3: X = w - 1; Y = h - 1 - yy; dX = -1; break;
        case 4: Y = h - 1 - yy; break;
        case 5: X = yy; Y = 0; dX = 0; dY = 1; break;
        case 6: X = h - 1 - yy; Y = 0; dX = 0; dY = 1; break;
        case 7: X = h - 1 - yy; Y = w - 1; dX = 0; dY = -1; break;
        case 8: X = yy; Y = w - 1; dX = 0; dY = -1; break;
        default: break;
    }
    // The plane is held in memory, so that its offsets fit a ptrdiff_t.
    const auto first = static_cast<ptrdiff_t>((Y * shownWidth + X) * bytes);
    const auto step = static_cast<ptrdiff_t>((dY * shownWidth + dX) * bytes);
    const auto size = static_cast<ptrdiff_t>(bytes);
    if (step == size) {
        std::memcpy(shown + first, row, static_cast<size_t>(width) * bytes);
        return;
    }
    for (ptrdiff_t x = 0; x < static_cast<ptrdiff_t>(width); ++x)
        for (ptrdiff_t b = 0; b < size; ++b) shown[first + x * step + b] = row[x * size + b];
}

}  // namespace tbd
