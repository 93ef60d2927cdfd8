#include "DitherJob.h"

#include "BMPImage.h"

namespace tbd {

CStatus DitherImage(CBMPImage& image) {
    image.ConvertToGray();
    if (!image.GetLastStatus().ok()) return image.GetLastStatus();
    if (!image.OrderedDither()) return image.GetLastStatus();
    return CStatus::Success();
}

CStatus DitherFile(const NativePath& inputPath, const NativePath& outputPath) {
    CBMPImage image;
    if (!image.LoadFile(inputPath)) return image.GetLastStatus();
    CStatus st = DitherImage(image);
    if (!st.ok()) return st;
    if (!image.SaveFile(outputPath)) return image.GetLastStatus();
    return CStatus::Success();
}

}  // namespace tbd
