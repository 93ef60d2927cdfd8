// The outcome of every operation: a kind, which maps one to one onto the C result codes, the
// file it concerns, and for failures a reason in words ("palette runs past the end of the
// file", "cannot create the output: No such file or directory").
#pragma once

#include <cstddef>

namespace tbd {

// The one list of outcomes: X(kind, C result code, short text, the C API's sentence). The
// codes are BMPDITHER_OK and BMPDITHER_E_* of bmpdither.h and TarvoskBMPDithering.h.
#define TBD_STATUS_LIST(X) \
    X(Ok, 999, "success", "success") \
    X(InvalidPath, 1, "invalid path", "a path is null, empty or not valid text") \
    X(OpenInput, 2, "cannot open input", "the input cannot be opened or read") \
    X(BadPicture, 3, "unreadable picture", "not a picture this library reads, or a damaged one") \
    X(Unsupported, 4, "unsupported picture", "a picture variant or format this build does not handle") \
    X(TooLarge, 5, "picture too large", "the picture is beyond the size limits") \
    X(WriteOutput, 6, "cannot write output", "the output cannot be created or written completely") \
    X(OutOfMemory, 7, "out of memory", "memory for the picture could not be allocated") \
    X(Internal, 8, "internal error", "an unexpected failure, or a required argument is missing") \
    X(BadOption, 9, "bad option", "an option this library does not know")

// InvalidPath: null, empty or undecodable path; BadPicture: not a picture this library reads,
// or a damaged / truncated one; Unsupported: a real variant of a format that is not decoded;
// BadOption: an option the caller set is not one this library knows (the engine only).
enum class EStatus {
#define TBD_STATUS_KIND(kind, code, text, sentence) kind,
    TBD_STATUS_LIST(TBD_STATUS_KIND)
#undef TBD_STATUS_KIND
};

// Which file of a job a failure concerns, so that a message can name the right one.
enum class ESubject { None, Input, Output };

// The code the operating system gives a failed call: errno, or GetLastError() on Windows.
#if defined(_WIN32)
using SystemError = unsigned long;
#else
using SystemError = int;
#endif

struct CStatus {
    static constexpr size_t kReasonBytes = 200;

    EStatus kind = EStatus::Ok;
    ESubject subject = ESubject::None;
    SystemError system = 0;          // the system's code when a system call failed, else 0
    char reason[kReasonBytes] = {};  // empty for Ok; always NUL-terminated

    bool ok() const { return kind == EStatus::Ok; }

    static CStatus Success() { return {}; }
    static CStatus Fail(EStatus k, const char* why, ESubject s = ESubject::None);
    // "what: " followed by the system's own words for `error`.
    static CStatus SystemFail(EStatus k, const char* what, SystemError error, ESubject s = ESubject::None);
    // Names the file a failure concerns, unless a deeper layer already did.
    CStatus& About(ESubject s);
};

// The C API's result code of each kind (999 for Ok, 1 to 9 for the failures, in the order
// above), the same in the module and the engine.
int StatusCode(EStatus kind);

// A short text for the kind itself, e.g. "unreadable picture".
const char* StatusText(EStatus kind);

// The C API's sentence for a result code ("unknown result code" for none of them).
const char* CodeSentence(int code);

// The status in words, as messages show it: the reason alone where it says what failed
// ("cannot open the input: No such file or directory"), else the kind with the reason in
// parentheses ("unreadable picture (no BM signature)"). Writes at most `size` bytes, NUL included.
void DescribeStatus(const CStatus& st, char* out, size_t size);

}  // namespace tbd
