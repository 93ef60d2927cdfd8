#include "DitherJob.h"

#include <memory>
#include <new>

#include "BmpCodec.h"
#include "BmpReader.h"
#include "Chain.h"
#include "InputFile.h"

namespace tbd {

CStatus DitherFile(const NativePath& inputPath, const NativePath& outputPath) {
    std::unique_ptr<CByteSource> src;
    CStatus st = OpenInputFile(inputPath, src);
    if (!st.ok()) return st;
    std::unique_ptr<CBmpReader> bmp(new (std::nothrow) CBmpReader);
    if (!bmp) return CStatus::Fail(EStatus::OutOfMemory, "cannot allocate the BMP reader");
    if (!(st = bmp->Open(*src, SLimits(), false)).ok()) return st;
    const SPictureInfo& info = bmp->Info();
    SOutputForm form;
    form.width = info.width;
    form.height = info.height;
    form.depth = 8;
    form.rowsBottomUp = info.bottomUp;
    form.source = &info;
    SChainPlan chain;  // the truncated mean, the 8x8 Bayer matrix, the calling thread only
    std::unique_ptr<CRowReader> reader(std::move(bmp));
    return WritePictureFile(outputPath, reader, src, chain, form, OpenBmpWriter);
}

}  // namespace tbd
