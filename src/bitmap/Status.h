// The outcome of every operation: a kind, which maps one to one onto the C result codes,
// and for failures a short reason in words ("palette runs past the end of the file").
#pragma once

namespace tbd {

enum class EStatus {
    Ok,
    InvalidPath,   // null, empty or undecodable path
    OpenInput,     // the input cannot be opened or read
    NotBmp,        // not a BMP file, or damaged / truncated
    Unsupported,   // a real BMP variant that is not decoded
    TooLarge,      // beyond the size limits
    WriteOutput,   // the output cannot be created or written completely
    OutOfMemory,   // an allocation failed
    Internal,      // anything unexpected
};

struct CStatus {
    EStatus kind = EStatus::Ok;
    const char* reason = "";  // a static string; empty for Ok

    bool ok() const { return kind == EStatus::Ok; }

    static CStatus Success() { return {}; }
    static CStatus Fail(EStatus k, const char* why) { return {k, why}; }
};

// A short text for the kind itself, e.g. "not a BMP file".
const char* StatusText(EStatus kind);

}  // namespace tbd
