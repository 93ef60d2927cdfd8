// Placing a picture's stored rows where they are shown, by the orientation code that EXIF and
// TIFF share: 1 as stored, 2 mirrored, 3 half turn, 4 flipped, 5 to 8 with rows and columns
// swapped (5 transposed, 6 turned a quarter clockwise to show, 7 transversed, 8 a quarter
// counter-clockwise). Readers that hold a picture whole to turn it put each row in its place
// as it is decoded, so that the picture is held once.
#pragma once

#include <cstdint>

namespace tbd {

// Orientations 5 to 8 show a stored width x height picture as height x width.
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Stored row y (width pixels of `bytes` bytes) of a picture stored width x height, put where
// the orientation shows it in `shown`, the plane as shown (rows back to back). Orientations
// other than 2 to 8 leave the row where it is stored.
void PlaceStoredRow(int orientation, uint32_t width, uint32_t height, uint32_t y, const uint8_t* row, uint32_t bytes,
                    uint8_t* shown);

}  // namespace tbd
