// The exported call. Converts the host's wide paths, runs the job and maps its outcome to a
// result code. No exception leaves this function.

#include <new>
#include <string>

#include "DitherFile.h"
#include "PathConvert.h"
#include "ResultCode.h"
#include "TarvoskBMPDithering.h"

extern "C" TARVOSKBMPDITHERING_API int32_t BMPDitherDLL(const BMPDitherPathChar* inputPath,
                                                        const BMPDitherPathChar* outputPath) {
    try {
        std::string in, out;
        // Both paths are checked first, so a bad output path never costs a load.
        if (!tbd::WidePathToUtf8(inputPath, in) || !tbd::WidePathToUtf8(outputPath, out))
            return BMPDITHER_E_INVALID_PATH;
        return tbd::ResultCode(tbd::DitherFile(in.c_str(), out.c_str()).kind);
    } catch (const std::bad_alloc&) {
        return BMPDITHER_E_OUT_OF_MEMORY;
    } catch (...) {
        return BMPDITHER_E_INTERNAL;
    }
}
