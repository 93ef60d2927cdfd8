// The exported call. Takes the host's wide paths as the system's own file names, runs the
// job and returns its outcome as a result code. No exception leaves this function.

#include <new>

#include "DitherJob.h"
#include "NativePath.h"
#include "Status.h"
#include "TarvoskBMPDithering.h"

static_assert(sizeof(BMPDitherPathChar) == sizeof(char16_t), "paths are 16-bit code units");

extern "C" TARVOSKBMPDITHERING_API int32_t TARVOSKBMPDITHERING_CALL BMPDitherDLL(const BMPDitherPathChar* inputPath,
                                                        const BMPDitherPathChar* outputPath) {
    try {
        tbd::NativePath in, out;
        // Both paths are checked first, so a bad output path never costs a load.
        if (!tbd::NativePathFromUtf16(reinterpret_cast<const char16_t*>(inputPath), in) ||
            !tbd::NativePathFromUtf16(reinterpret_cast<const char16_t*>(outputPath), out))
            return BMPDITHER_E_INVALID_PATH;
        return tbd::StatusCode(tbd::DitherFile(in, out).kind);
    } catch (const std::bad_alloc&) {
        return BMPDITHER_E_OUT_OF_MEMORY;
    } catch (...) {
        return BMPDITHER_E_INTERNAL;
    }
}

static_assert(BMPDITHER_OK == 999 && BMPDITHER_E_INVALID_PATH == 1 && BMPDITHER_E_OPEN_INPUT == 2 &&
                  BMPDITHER_E_BAD_PICTURE == 3 && BMPDITHER_E_NOT_BMP == 3 && BMPDITHER_E_UNSUPPORTED == 4 && BMPDITHER_E_TOO_LARGE == 5 &&
                  BMPDITHER_E_WRITE_OUTPUT == 6 && BMPDITHER_E_OUT_OF_MEMORY == 7 && BMPDITHER_E_INTERNAL == 8,
              "the result codes are the status list's (StatusCode)");
