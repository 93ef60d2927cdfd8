/*
 * Converts paths from UTF-8 or UTF-16 to the platform's own form and back to UTF-8 for messages,
 * and splits a path into folder and name. The splitting functions share NameStart, so they agree
 * on where the last name begins, and they work on the text alone without asking the file system.
 * Both converters clear the output first and refuse null or empty input; after a later failure the
 * output may hold a partial result.
 */
#include "NativePath.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tbd {
namespace {

// Where the last name of a path starts (after the last separator, or a drive's colon).
size_t NameStart(const NativePath& path) {
#if defined(_WIN32)
    const size_t slash = path.find_last_of(L"\\/");
    if (slash != NativePath::npos) return slash + 1;
    return path.size() >= 2 && path[1] == L':' ? 2 : 0;
#else
    const size_t slash = path.find_last_of('/');
    return slash == NativePath::npos ? 0 : slash + 1;
#endif
}

// Appends the UTF-8 form of code point cp.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: its top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool NativePathFromUtf8(const char* utf8, NativePath& out) {
    out.clear();
    if (utf8 == nullptr || *utf8 == '\0') return false;
#if defined(_WIN32)
    // With length -1 the count includes the terminating zero, so 0 means invalid UTF-8 and 1 an
    // empty name.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 1) return false;
    out.resize(static_cast<size_t>(n));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &out[0], n) != n) return false;
    // Drops the terminator that the call above wrote into the string.
    out.resize(static_cast<size_t>(n - 1));
#else
    out = utf8;
#endif
    return true;
}

bool NativePathFromUtf16(const char16_t* utf16, NativePath& out) {
    out.clear();
    if (utf16 == nullptr || utf16[0] == 0) return false;
    for (size_t i = 0; utf16[i] != 0; ++i) {
        const uint32_t unit = static_cast<uint16_t>(utf16[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Reading one unit ahead stays inside the string: at worst it is the terminating zero,
            // which the range check refuses.
            const uint32_t low = static_cast<uint16_t>(utf16[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF) return false;  // high surrogate without its pair
#if !defined(_WIN32)
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
#else
            out += static_cast<wchar_t>(unit);
            out += static_cast<wchar_t>(low);
#endif
            ++i;
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // low surrogate on its own
#if !defined(_WIN32)
        AppendUtf8(out, unit);
#else
        out += static_cast<wchar_t>(unit);
#endif
    }
    return true;
}

std::string PathForMessages(const NativePath& path) {
#if defined(_WIN32)
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        uint32_t cp = static_cast<uint16_t>(path[i]);
        // An unpaired surrogate is not refused here, so a message can still be made: it falls
        // through and is encoded alone, D800 as ED A0 80.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < path.size()) {
            const uint32_t low = static_cast<uint16_t>(path[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
#else
    return path;
#endif
}

NativePath FolderOf(const NativePath& path) {
    // "a/b.bmp" gives "a", "/b.bmp" gives "/", and a bare "b.bmp" gives ".".
    const size_t start = NameStart(path);
    if (start == 0) return NativePath(1, NativeChar('.'));
    if (start == 1) return path.substr(0, 1);  // the root
    return path.substr(0, start - 1);
}

NativePath NameOf(const NativePath& path) { return path.substr(NameStart(path)); }

// The kept prefix still ends in its separator, so none is added: "a/b.bmp" with "t" gives "a/t".
NativePath SiblingOf(const NativePath& path, const NativePath& name) { return path.substr(0, NameStart(path)) + name; }

}  // namespace tbd
