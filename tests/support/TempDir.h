// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BmpBuilder.h"

namespace testsupport {

class TempDir {
public:
    TempDir() {
        // An unset or empty TMPDIR falls back to /tmp.
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tbd-test-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, so it gets a writable copy. The iterators
        // leave out the string's terminator, which is therefore added by hand.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path_ = mkdtemp(buf.data());
    }
    ~TempDir() { RemoveTree(path_); }
    // The destructor deletes the folder, so a copy would remove it while the other object still
    // uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Names in the folder, sorted.
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(path_.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(d);
        }
        // readdir promises no order; sorting lets a test compare the result with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static void RemoveTree(const std::string& p) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link is unlinked itself and its target stays
        // untouched. A path that is already gone ends the call quietly.
        if (lstat(p.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            if (DIR* d = opendir(p.c_str())) {
                while (dirent* e = readdir(d)) {
                    const std::string n = e->d_name;
                    // Following "." or ".." would recurse into the same folder or climb out of it.
                    if (n != "." && n != "..") RemoveTree(p + "/" + n);
                }
                closedir(d);
            }
            chmod(p.c_str(), 0700);
            rmdir(p.c_str());
        } else {
            unlink(p.c_str());
        }
    }
    std::string path_;
};

inline void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file that cannot be opened reads as empty.
inline Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A dangling symbolic link counts as existing, because lstat looks at the link and not at its
// target.
inline bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// UTF-16 from a UTF-8 string (test side, independent of the library's conversion).
inline std::u16string U16(const std::string& s) {
    // Expects well-formed UTF-8: the lead byte alone decides how many bytes are taken.
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        int len;
        if (c < 0x80) { cp = c; len = 1; }
        else if (c < 0xE0) { cp = c & 0x1F; len = 2; }
        else if (c < 0xF0) { cp = c & 0x0F; len = 3; }
        else { cp = c & 0x07; len = 4; }
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(len);
        if (cp >= 0x10000) {
            // Code points above 0xFFFF become a surrogate pair. For U+1F600 the remainder is
            // 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give
            // 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace testsupport
