#include "ColourList.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "PalettePresets.h"

namespace tbd {
namespace {

bool Refuse(SColourRefusal& refusal, const std::string& why) {
    std::snprintf(refusal.reason, sizeof refusal.reason, "%s", why.c_str());
    return false;
}

// A part of the COLOURS as a message quotes it: cut, with an ellipsis, when too long.
std::string Quoted(const std::string& part) {
    return "\"" + (part.size() > 60 ? part.substr(0, 57) + "..." : part) + "\"";
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsSpace(s[a])) ++a;
    while (b > a && IsSpace(s[b - 1])) --b;
    return s.substr(a, b - a);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseColour(const std::string& text, SColour& out) {
    const size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
    if (text.size() != start + 6) return false;
    int v[6];
    for (size_t i = 0; i < 6; ++i)
        if ((v[i] = HexDigit(text[start + i])) < 0) return false;
    out = SColour{static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
               static_cast<uint8_t>(v[4] * 16 + v[5])};
    return true;
}

// A word that is neither a list, a pair nor hex digits alone is meant as a preset's name.
bool LooksLikeName(const std::string& text) {
    if (text.find_first_of("#,=") != std::string::npos) return false;
    for (char c : text)
        if (HexDigit(c) < 0) return true;
    return false;
}

std::string PresetNames() {
    std::string names;
    for (size_t i = 0; i < PalettePresetCount(); ++i) {
        if (i > 0) names += ", ";
        names += PalettePresetAt(i).name;
    }
    return names;
}

bool Parse(const char* colourList, SDevicePalette& out, SColourRefusal& refusal) {
    const std::string whole = Trimmed(colourList);
    if (whole.empty()) return Refuse(refusal, "no colours given");
    if (const SPalettePreset* preset = FindPalettePreset(whole.c_str())) {
        PaletteOfPreset(*preset, out);
        return true;
    }
    if (LooksLikeName(whole))
        return Refuse(refusal, "unknown colour preset " + Quoted(whole) + " (presets: " + PresetNames() + ")");
    SDevicePalette p;
    size_t start = 0;
    for (;;) {
        const size_t comma = whole.find(',', start);
        const std::string item = Trimmed(whole.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (p.count == kMaxPaletteColours) {
            size_t n = 1;
            for (char c : whole) n += c == ',';
            return Refuse(refusal, "more than 256 colours (" + std::to_string(n) + " given)");
        }
        const size_t equals = item.find('=');
        SColour measured, native;
        if (equals == std::string::npos) {
            if (!ParseColour(item, native)) return Refuse(refusal, "bad colour " + Quoted(item) + ": expected #rrggbb");
            measured = native;
        } else {
            const std::string m = Trimmed(item.substr(0, equals)), n = Trimmed(item.substr(equals + 1));
            if (!ParseColour(m, measured))
                return Refuse(refusal, "bad measured colour " + Quoted(m) + " in " + Quoted(item) + ": expected MEASURED=NATIVE, both #rrggbb");
            if (!ParseColour(n, native))
                return Refuse(refusal, "bad native colour " + Quoted(n) + " in " + Quoted(item) + ": expected MEASURED=NATIVE, both #rrggbb");
        }
        p.measured[p.count] = measured;
        p.native[p.count] = native;
        ++p.count;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (p.count < kMinPaletteColours)
        return Refuse(refusal, "a palette needs at least two colours; " + Quoted(whole) + " has one");
    out = p;
    return true;
}

}  // namespace

bool ParseColourList(const char* colourList, SDevicePalette& out, SColourRefusal& refusal) {
    refusal = SColourRefusal{};
    if (colourList == nullptr) return Refuse(refusal, "no colours given");
    try {
        return Parse(colourList, out, refusal);
    } catch (const std::bad_alloc&) {
        return Refuse(refusal, "out of memory");
    }
}

}  // namespace tbd
