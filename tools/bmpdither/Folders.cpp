#include "Folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "Batch.h"
#include "Tool.h"
#include "bmpdither.h"

namespace bmpdither_tool {
namespace {

void Note(const std::string& path, const char* why) { std::fprintf(stderr, "%s: %s: skipped: %s\n", kTool, path.c_str(), why); }

// A folder's entries, sorted so that the order of the outputs (and of clashes) is the same
// wherever it runs; hidden ones left out, as ls leaves them.
bool Entries(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

struct SWalk {
    bool recursive;
    dev_t outDev;
    ino_t outIno;
    bool haveOut;
    SInputs& out;
};

void Walk(const SWalk& w, const std::string& dir, const std::string& under) {
    std::vector<std::string> names;
    if (!Entries(dir, names)) {
        std::fprintf(stderr, "%s: %s: cannot read the folder: %s\n", kTool, dir.c_str(), std::strerror(errno));
        return;
    }
    for (const std::string& name : names) {
        const std::string path = dir + (dir.back() == '/' ? "" : "/") + name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            Note(path, std::strerror(errno));
        } else if (S_ISDIR(st.st_mode)) {
            struct stat link {};
            const bool symlink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
            const bool isOut = w.haveOut && st.st_dev == w.outDev && st.st_ino == w.outIno;
            if (isOut) continue;  // the outputs of this run, or of an earlier one
            if (!w.recursive) {
                Note(path, "a folder (-r takes the pictures in folders too)");
            } else if (symlink) {
                Note(path, "a link to a folder, not followed");
            } else {
                Walk(w, path, under + name + "/");
            }
        } else if (!S_ISREG(st.st_mode)) {
            Note(path, "not a regular file");
        } else {
            const int format = FormatOfFile(path);
            if (format < 0) {
                Note(path, "not a picture");
            } else if (!bmpdither_can_read(format)) {
                Note(path, (std::string("a ") + bmpdither_format_name(format) + " file, which is not read").c_str());
            } else {
                w.out.paths.push_back(path);
                w.out.under.push_back(under);
            }
        }
    }
}

}  // namespace

std::string GatherInputs(const std::vector<std::string>& operands, bool recursive, const std::string& outDir,
                         SInputs& out) {
    struct stat outSt {};
    const bool haveOut = stat(outDir.c_str(), &outSt) == 0;
    const SWalk w{recursive, outSt.st_dev, outSt.st_ino, haveOut, out};
    for (const std::string& operand : operands) {
        struct stat st {};
        if (operand != "-" && stat(operand.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            Walk(w, operand, "");
        } else {
            out.paths.push_back(operand);
            out.under.push_back("");
        }
    }
    if (out.paths.empty()) return "no pictures in " + (operands.size() == 1 ? operands[0] : std::string("the folders given"));
    return "";
}

void MakeOutputFolders(const std::string& dir, const std::vector<std::string>& under) {
    const std::set<std::string> folders(under.begin(), under.end());
    for (const std::string& sub : folders) {
        for (size_t slash = sub.find('/'); slash != std::string::npos; slash = sub.find('/', slash + 1)) {
            const std::string path = dir + "/" + sub.substr(0, slash);
            if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) break;
        }
    }
}

}  // namespace bmpdither_tool
