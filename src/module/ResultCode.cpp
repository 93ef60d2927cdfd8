/*
 * Turns a status kind into the number the C interface returns, through a plain switch in which
 * success is 999 and each failure a small positive number.
 */
#include "ResultCode.h"

#include "TarvoskBMPDithering.h"

namespace tbd {

int32_t ResultCode(EStatus kind) {
    switch (kind) {
        case EStatus::Ok: return BMPDITHER_OK;
        case EStatus::InvalidPath: return BMPDITHER_E_INVALID_PATH;
        case EStatus::OpenInput: return BMPDITHER_E_OPEN_INPUT;
        case EStatus::NotBmp: return BMPDITHER_E_NOT_BMP;
        case EStatus::Unsupported: return BMPDITHER_E_UNSUPPORTED;
        case EStatus::TooLarge: return BMPDITHER_E_TOO_LARGE;
        case EStatus::WriteOutput: return BMPDITHER_E_WRITE_OUTPUT;
        case EStatus::OutOfMemory: return BMPDITHER_E_OUT_OF_MEMORY;
        case EStatus::Internal: return BMPDITHER_E_INTERNAL;
    }
    // Reached only by a value that matches none of the cases above.
    return BMPDITHER_E_INTERNAL;
}

}  // namespace tbd
