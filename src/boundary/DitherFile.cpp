/*
 * Takes one image object through load, gray, dither and save, each step working on what the last
 * left in it.
 */
#include "DitherFile.h"

#include "../bitmap/BMPImage.h"

namespace tbd {

CStatus DitherImage(CBMPImage& image) {
    image.ConvertToGray();
    // The conversion's outcome is read from the image's status before dithering starts.
    if (!image.GetLastStatus().ok()) return image.GetLastStatus();
    if (!image.OrderedDither()) return image.GetLastStatus();
    return CStatus::Success();
}

CStatus DitherFile(const char* inputPath, const char* outputPath) {
    CBMPImage image;
    if (!image.LoadBMP(inputPath)) return image.GetLastStatus();
    CStatus st = DitherImage(image);
    if (!st.ok()) return st;
    if (!image.SaveBMP(outputPath)) return image.GetLastStatus();
    return CStatus::Success();
}

}  // namespace tbd
