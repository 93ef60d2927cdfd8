#include "Status.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tbd {
namespace {

void CopyText(char* out, size_t size, const char* text) {
    if (size == 0) return;
    size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The system's words for an error code, without a trailing newline or full stop.
void SystemErrorText(SystemError error, char* out, size_t size) {
    out[0] = '\0';
#if defined(_WIN32)
    wchar_t wide[256];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, wide,
                                   sizeof wide / sizeof wide[0], nullptr);
    const int written = n == 0 ? 0
                               : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), out,
                                                     static_cast<int>(size - 1), nullptr, nullptr);
    if (written <= 0) {
        std::snprintf(out, size, "system error %lu", error);
        return;
    }
    out[written] = '\0';
#else
    // strerror_r comes in two flavours (GNU: returns the text; POSIX: fills the buffer).
    struct SPick {
        static const char* From(char* result, const char*) { return result; }
        static const char* From(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
    };
    char buffer[128] = {};
    const char* text = SPick::From(strerror_r(error, buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0') {
        std::snprintf(out, size, "system error %d", error);
        return;
    }
    CopyText(out, size, text);
#endif
    size_t end = std::strlen(out);
    while (end > 0 && (out[end - 1] == '\n' || out[end - 1] == '\r' || out[end - 1] == ' ' || out[end - 1] == '.'))
        out[--end] = '\0';
}

// Reasons that say what failed by themselves: about files, and an output format or depth
// refused ("cannot write JPEG files; ...": no picture is unsupported).
bool SaysWhatFailed(const CStatus& st) {
    return st.kind == EStatus::InvalidPath || st.kind == EStatus::OpenInput || st.kind == EStatus::WriteOutput ||
           (st.kind == EStatus::Unsupported && st.subject == ESubject::Output);
}

}  // namespace

CStatus CStatus::Fail(EStatus k, const char* why, ESubject s) {
    CStatus st;
    st.kind = k;
    st.subject = s;
    CopyText(st.reason, sizeof st.reason, why);
    return st;
}

CStatus CStatus::SystemFail(EStatus k, const char* what, SystemError error, ESubject s) {
    char words[128];
    SystemErrorText(error, words, sizeof words);
    CStatus st;
    st.kind = k;
    st.subject = s;
    st.system = error;
    std::snprintf(st.reason, sizeof st.reason, "%s: %s", what, words);
    return st;
}

CStatus& CStatus::About(ESubject s) {
    if (subject == ESubject::None) subject = s;
    return *this;
}

int StatusCode(EStatus kind) {
    switch (kind) {
#define TBD_STATUS_CODE(kind, code, text, sentence) \
    case EStatus::kind: return code;
        TBD_STATUS_LIST(TBD_STATUS_CODE)
#undef TBD_STATUS_CODE
    }
    return StatusCode(EStatus::Internal);
}

const char* StatusText(EStatus kind) {
    switch (kind) {
#define TBD_STATUS_TEXT(kind, code, text, sentence) \
    case EStatus::kind: return text;
        TBD_STATUS_LIST(TBD_STATUS_TEXT)
#undef TBD_STATUS_TEXT
    }
    return StatusText(EStatus::Internal);
}

const char* CodeSentence(int code) {
#define TBD_STATUS_SENTENCE(kind, number, text, sentence) \
    if (code == number) return sentence;
    TBD_STATUS_LIST(TBD_STATUS_SENTENCE)
#undef TBD_STATUS_SENTENCE
    return "unknown result code";
}

void DescribeStatus(const CStatus& st, char* out, size_t size) {
    if (size == 0) return;
    if (st.reason[0] == '\0') {
        CopyText(out, size, StatusText(st.kind));
    } else if (SaysWhatFailed(st)) {
        CopyText(out, size, st.reason);
    } else {
        std::snprintf(out, size, "%s (%s)", StatusText(st.kind), st.reason);
    }
}

}  // namespace tbd
