#include "DevicesFile.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "GrayLevels.h"
#include "KeptText.h"
#include "Limits.h"
#include "ShownText.h"

namespace tbd {
namespace {

constexpr size_t kMaxLineBytes = 1024;
constexpr size_t kMaxDevices = 1000;
constexpr size_t kMaxNameBytes = 39;
// so that a row listed with its columns padded stays within kMaxLineBytes
constexpr size_t kMaxDescriptionBytes = 512;

bool Blank(char c) { return c == ' ' || c == '\t'; }

bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

// A valid name: lower-cased into `out`.
bool ValidName(const std::string& s, std::string& out) {
    if (s.empty() || s.size() > kMaxNameBytes || !std::isalnum(static_cast<unsigned char>(s[0]))) return false;
    out.clear();
    for (char c : s) {
        if (!NameChar(c)) return false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return true;
}

bool ParseNumber(const std::string& s, unsigned lo, unsigned hi, unsigned& out) {
    if (s.empty() || s.size() > std::to_string(hi).size()) return false;  // no overflow
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s.substr(0, 40)) q += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return q + (s.size() > 40 ? "...'" : "'");
}

std::string LineError(size_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Parses one line without its end into `d`; false with the reason.
bool ParseLine(const std::string& line, const char* const* palettes, size_t paletteCount, SDevice& d, std::string& why) {
    std::vector<std::string> cols;
    size_t i = 0;
    while (cols.size() < 6) {
        while (i < line.size() && Blank(line[i])) ++i;
        if (i == line.size()) break;
        const size_t start = i;
        while (i < line.size() && !Blank(line[i])) ++i;
        cols.push_back(line.substr(start, i - start));
    }
    while (i < line.size() && Blank(line[i])) ++i;
    std::string description = line.substr(i);
    while (!description.empty() && (Blank(description.back()) || description.back() == '\r')) description.pop_back();
    for (char& c : description)
        if (c == '\t') c = ' ';  // one line of prose
    const char* names[] = {"a name", "a size", "a fit", "a rotation", "the colours", "a resolution"};
    if (cols.size() < 6) {
        why = std::string("the line ends before ") + names[cols.size()] +
              " (NAME SIZE FIT ROTATE COLOURS DPI [DESCRIPTION])";
        return false;
    }
    if (!ValidName(cols[0], d.name)) {
        why = "the name " + Quoted(cols[0]) + " is not 1 to 39 of a-z, 0-9, '-', '_', '.' starting with a letter or digit";
        return false;
    }
    SResize size;
    // a device's size is its dots: the lengths --resize takes (mm, cm, in) have no place here
    if (ParseResize(cols[1].c_str(), size) != nullptr || size.widthMm != 0 || size.heightMm != 0) {
        why = "the size " + Quoted(cols[1]) + " is not WxH, Wx or xH in dots (sides 1 to " + LimitText(kMaxDimension) + ")";
        return false;
    }
    d.width = size.width, d.height = size.height;
    if (ParseFit(cols[2].c_str(), d.fit)) {
        why = "the fit " + Quoted(cols[2]) + " is not contain, cover, fill or none";
        return false;
    }
    if (ParseRotation(cols[3].c_str(), d.rotation)) {
        why = "the rotation " + Quoted(cols[3]) + " is not " + RotationsText();
        return false;
    }
    d.palette.clear();
    d.levels = 0;
    if (!cols[4].empty() && cols[4][0] >= '0' && cols[4][0] <= '9') {
        if (!ParseNumber(cols[4], kMinLevels, kMaxLevels, d.levels)) {
            why = "the colours " + Quoted(cols[4]) + " are neither a palette's name nor " + LevelsRange() + " gray levels";
            return false;
        }
    } else {
        std::string name;
        bool known = ValidName(cols[4], name) && palettes == nullptr;
        if (known) d.palette = name;
        for (size_t p = 0; p < paletteCount && palettes; ++p)
            if (name == palettes[p]) known = true, d.palette = palettes[p];
        if (!known) {
            std::string list;
            for (size_t p = 0; p < paletteCount && palettes; ++p) list += (p ? ", " : "") + std::string(palettes[p]);
            why = "the colours " + Quoted(cols[4]) + " are not a palette preset" + (list.empty() ? "" : " (" + list + ")") +
                  " nor a number of gray levels";
            return false;
        }
    }
    d.dpi = 0;
    if (cols[5] != "-" && !ParseNumber(cols[5], kMinDpi, kMaxDpi, d.dpi)) {
        why = "the resolution " + Quoted(cols[5]) + " is not " + LimitText(kMinDpi) + " to " + LimitText(kMaxDpi) +
              " dots per inch, or '-'";
        return false;
    }
    if (description.size() > kMaxDescriptionBytes) {
        why = "the description is longer than " + std::to_string(kMaxDescriptionBytes) + " bytes";
        return false;
    }
    d.description = description;
    return true;
}

}  // namespace

bool ParseDevicesFile(const char* text, size_t size, const char* const* palettes, size_t paletteCount,
                      std::vector<SDevice>& out, std::string& why) {
    if (size > kMaxDevicesFileBytes) {
        why = "the devices file is larger than 1 MiB";
        return false;
    }
    std::vector<SDevice> rows;
    std::vector<size_t> rowLines;
    size_t pos = 0, lineNo = 0;
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) pos = 3;
    while (pos < size) {
        ++lineNo;
        const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', size - pos));
        const size_t end = nl ? static_cast<size_t>(nl - text) : size;
        std::string line(text + pos, end - pos);
        pos = nl ? end + 1 : size;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxLineBytes) {
            why = LineError(lineNo, "the line is longer than 1024 bytes");
            return false;
        }
        if (line.find('\0') != std::string::npos) {
            why = LineError(lineNo, "the line holds a NUL byte (is this a text file?)");
            return false;
        }
        // a row is shown on terminals and read back from listings: no control byte but the tab
        // (and carriage returns among the blanks that end a line)
        size_t textEnd = line.size();
        while (textEnd > 0 && (Blank(line[textEnd - 1]) || line[textEnd - 1] == '\r')) --textEnd;
        for (const char c : line.substr(0, textEnd))
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
                why = LineError(lineNo, "the line holds a control byte (" + ShownText(std::string(1, c)) + ")");
                return false;
            }
        // a comment: '#' at the start or after a blank
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || Blank(line[i - 1]))) {
                line.erase(i);
                break;
            }
        size_t first = 0;
        while (first < line.size() && Blank(line[first])) ++first;
        if (first == line.size()) continue;
        SDevice d;
        std::string reason;
        if (!ParseLine(line, palettes, paletteCount, d, reason)) {
            why = LineError(lineNo, reason);
            return false;
        }
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].name == d.name) {
                why = LineError(lineNo, "the device '" + d.name + "' is already on line " + std::to_string(rowLines[r]));
                return false;
            }
        if (rows.size() == kMaxDevices) {
            why = LineError(lineNo, "more than 1000 devices");
            return false;
        }
        rows.push_back(d);
        rowLines.push_back(lineNo);
    }
    out = std::move(rows);
    return true;
}

std::string FormatDevice(const SDevice& d) {
    // columns padded to the built-in rows' widths; a longer value pushes the rest along
    auto column = [](std::string v, size_t width) { return v.size() < width ? v + std::string(width - v.size(), ' ') : v; };
    const std::string size = (d.width ? std::to_string(d.width) : "") + "x" + (d.height ? std::to_string(d.height) : "");
    std::string s = column(d.name, 31) + " " + column(size, 10) + " " + column(FitName(d.fit), 8) + " " +
                    column(std::to_string(static_cast<int>(d.rotation)), 4) + " " +
                    column(d.levels ? std::to_string(d.levels) : d.palette, 9) + " " +
                    column(d.dpi ? std::to_string(d.dpi) : "-", 5);
    if (!d.description.empty()) s += " " + d.description;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace tbd
