#include "PictureFormat.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "NameLists.h"

namespace tbd {
namespace {

// The items `pick` gives for the rows (empty: none), as "a, b or c".
template <class Pick>
std::string JoinRows(const SFormatTable& table, Pick pick) {
    std::vector<std::string> items;
    for (const SPictureFormat& f : table) {
        std::string item = pick(f);
        if (!item.empty()) items.push_back(std::move(item));
    }
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    return text;
}

// "1 bit per pixel", "1 or 8 bits per pixel"
std::string DepthsOf(unsigned depths) {
    std::string list;
    for (int d = 1; d < 32; ++d)
        if ((depths >> d) & 1u) list += (list.empty() ? "" : " or ") + std::to_string(d);
    return list + (list == "1" ? " bit per pixel" : " bits per pixel");
}

// A count's bits: the fewest that hold it.
int BitsFor(uint32_t count) {
    int d = 1;
    while (d < 32 && (uint64_t{1} << d) < count) ++d;
    return d;
}

CStatus Refuse(const std::string& why) { return CStatus::Fail(EStatus::Unsupported, why.c_str(), ESubject::Output); }

}  // namespace

bool CanRead(const SPictureFormat& f) { return f.codec.read != nullptr; }
bool CanWrite(const SPictureFormat& f) { return f.codec.write != nullptr; }
bool WritesDepth(const SPictureFormat& f, int depth) {
    return CanWrite(f) && depth > 0 && depth < 32 && ((f.depths >> depth) & 1u) != 0;
}

const SPictureFormat* FormatById(const SFormatTable& table, EFormat id) {
    for (const SPictureFormat& f : table)
        if (f.id == id) return &f;
    return nullptr;
}

const SPictureFormat* FormatByName(const SFormatTable& table, const char* name) {
    if (name == nullptr) return nullptr;
    const std::string want = LowerAscii(name);
    for (const SPictureFormat& f : table)
        if (want == f.key || want == LowerAscii(f.name) || NameListHas(f.aliases, want)) return &f;
    return nullptr;
}

const SPictureFormat* FormatByExtension(const SFormatTable& table, const char* extension) {
    if (extension == nullptr || *extension == '\0') return nullptr;
    const std::string want = (*extension == '.' ? "" : ".") + LowerAscii(extension);
    for (const SPictureFormat& f : table)
        if (NameListHas(f.extensions, want)) return &f;
    return nullptr;
}

const SPictureFormat* FormatOfBytes(const SFormatTable& table, const uint8_t* head, size_t n) {
    for (const SPictureFormat& f : table)
        if (f.recognises != nullptr && f.recognises(head, n)) return &f;
    return nullptr;
}

std::string ExtensionOf(const NativePath& path) {
    const std::string name = PathForMessages(NameOf(path));
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return LowerAscii(name.c_str() + dot);
}

bool HasExtension(const char* list, const std::string& extension) { return NameListHas(list, extension); }

std::string FormatNames(const SFormatTable& table, bool (*pick)(const SPictureFormat&)) {
    return JoinRows(table, [&](const SPictureFormat& f) { return pick(f) ? std::string(f.name) : std::string(); });
}

std::string WrittenExtensions(const SFormatTable& table) {
    return JoinRows(table, [](const SPictureFormat& f) {
        if (!CanWrite(f)) return std::string();
        const char* end = std::strchr(f.outputExtensions, ' ');
        return end != nullptr ? std::string(f.outputExtensions, end) : std::string(f.outputExtensions);
    });
}

CStatus ChooseOutputFormat(const SFormatTable& table, EFormat asked, int askedDepth, const NativePath* outputName,
                           const SPictureFormat*& out, int& depth, uint32_t paletteCount) {
    const SPictureFormat* f = nullptr;
    if (asked != EFormat::Auto) {
        f = FormatById(table, asked);
        if (f == nullptr) return CStatus::Fail(EStatus::BadOption, "unknown output format", ESubject::Output);
        if (!CanWrite(*f)) {
            if (f->outputExtensions[0] == '\0') return Refuse(std::string(f->name) + " is read, never written");
            return Refuse(std::string(f->name) + " is not built into this library");
        }
    } else {
        const std::string ext = outputName != nullptr ? ExtensionOf(*outputName) : std::string();
        const SPictureFormat* named = FormatByExtension(table, ext.c_str());
        if (named != nullptr && !(CanWrite(*named) && HasExtension(named->outputExtensions, ext))) {
            // a name that promises a format the output would not be in: one never written, one
            // this build lacks, or a variant of the family the writer does not write (.pgm)
            std::string what = CanWrite(*named) ? LowerAscii(ext.c_str() + 1) : std::string(named->name);
            for (char& c : what) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            const char* lacking = !CanWrite(*named) && named->outputExtensions[0] != '\0' ? " in this build" : "";
            return Refuse("cannot write " + what + " files" + lacking + "; name the output " + WrittenExtensions(table));
        }
        f = named != nullptr ? named : FormatById(table, EFormat::Bmp);
        if (f == nullptr || !CanWrite(*f)) return CStatus::Fail(EStatus::Internal, "no BMP writer", ESubject::Output);
    }
    char why[200];
    if (paletteCount != 0) {
        // the smallest of the palette's depths that holds it, or the one asked for
        const int least = BitsFor(paletteCount);
        unsigned fits = 0;
        for (int d = least; d < 32; ++d) fits |= f->paletteDepths & (1u << d);
        depth = askedDepth;
        for (int d = 31; askedDepth == 0 && d >= least; --d)
            if ((fits >> d) & 1u) depth = d;
        if (fits == 0) {
            std::snprintf(why, sizeof why, "%s holds black and white only, not %u gray levels or colours", f->name, paletteCount);
            return Refuse(why);
        }
        if (depth <= 0 || depth >= 32 || ((fits >> depth) & 1u) == 0) {
            std::snprintf(why, sizeof why, "%u gray levels or colours are written in %s at %s, not %d", paletteCount, f->name,
                          DepthsOf(fits).c_str(), depth);
            return Refuse(why);
        }
        out = f;
        return CStatus::Success();
    }
    depth = askedDepth != 0 ? askedDepth : f->defaultDepth;
    if (!WritesDepth(*f, depth)) {
        std::snprintf(why, sizeof why, "%s is written at %s, not %d", f->name, DepthsOf(f->depths).c_str(), depth);
        return Refuse(why);
    }
    out = f;
    return CStatus::Success();
}

}  // namespace tbd
