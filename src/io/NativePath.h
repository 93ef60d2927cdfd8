// File names as the operating system takes them: UTF-16 (wchar_t) on Windows, bytes (UTF-8
// by convention) elsewhere. Callers' paths are converted once, at the edge of the library,
// and never round-trip through another encoding.
#pragma once

#include <string>

namespace tbd {

#if defined(_WIN32)
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativePath = std::basic_string<NativeChar>;

// From a NUL-terminated UTF-8 string. False for a null or empty string and, on Windows, for
// bytes that are not UTF-8 (elsewhere names are bytes and taken as they are).
bool NativePathFromUtf8(const char* utf8, NativePath& out);

// From a NUL-terminated UTF-16 string (16-bit code units). Surrogate pairs become one code
// point; false for a null or empty string and for a lone surrogate.
bool NativePathFromUtf16(const char16_t* utf16, NativePath& out);

// The path in UTF-8, for messages.
std::string PathForMessages(const NativePath& path);

// The folder a path's last name lives in ("." for a bare name), that last name, and the path
// of another name in the same folder.
NativePath FolderOf(const NativePath& path);
NativePath NameOf(const NativePath& path);
NativePath SiblingOf(const NativePath& path, const NativePath& name);

}  // namespace tbd
