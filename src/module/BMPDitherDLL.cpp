// The exported call. Takes the host's wide paths as the system's own file names, runs the
// job and maps its outcome to a result code. No exception leaves this function.

#include <new>

#include "DitherJob.h"
#include "NativePath.h"
#include "ResultCode.h"
#include "TarvoskBMPDithering.h"

static_assert(sizeof(BMPDitherPathChar) == sizeof(char16_t), "paths are 16-bit code units");

extern "C" TARVOSKBMPDITHERING_API int32_t BMPDitherDLL(const BMPDitherPathChar* inputPath,
                                                        const BMPDitherPathChar* outputPath) {
    try {
        tbd::NativePath in, out;
        // Both paths are checked first, so a bad output path never costs a load.
        if (!tbd::NativePathFromUtf16(reinterpret_cast<const char16_t*>(inputPath), in) ||
            !tbd::NativePathFromUtf16(reinterpret_cast<const char16_t*>(outputPath), out))
            return BMPDITHER_E_INVALID_PATH;
        return tbd::ResultCode(tbd::DitherFile(in, out).kind);
    } catch (const std::bad_alloc&) {
        return BMPDITHER_E_OUT_OF_MEMORY;
    } catch (...) {
        return BMPDITHER_E_INTERNAL;
    }
}
