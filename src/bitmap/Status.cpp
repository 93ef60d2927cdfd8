/*
 * Maps each status kind to a fixed string literal, so the caller has nothing to free.
 */
#include "Status.h"

namespace tbd {

const char* StatusText(EStatus kind) {
    switch (kind) {
        case EStatus::Ok: return "success";
        case EStatus::InvalidPath: return "invalid path";
        case EStatus::OpenInput: return "cannot open input";
        case EStatus::NotBmp: return "not a BMP file";
        case EStatus::Unsupported: return "unsupported BMP variant";
        case EStatus::TooLarge: return "picture too large";
        case EStatus::WriteOutput: return "cannot write output";
        case EStatus::OutOfMemory: return "out of memory";
        case EStatus::Internal: return "internal error";
    }
    // Reached only when kind holds a value outside the enumerators, which then reads as Internal.
    return "internal error";
}

}  // namespace tbd
