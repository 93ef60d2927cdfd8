#include "Respond.h"

#include <cstdio>

#include "EngineLists.h"
#include "bmpdither.h"

namespace bmpdither_serve {

namespace {

std::string Quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text == nullptr ? "" : text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Field(const char* key, const std::string& json) { return Quoted(key) + ": " + json; }

std::string Array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "\n  " : ",\n  ") + items[i];
    return out + (items.empty() ? "]\n" : "\n]\n");
}

std::string Object(const std::vector<std::string>& fields) {
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); ++i) out += (i == 0 ? "" : ", ") + fields[i];
    return out + "}";
}

const char* Bool(int v) { return v != 0 ? "true" : "false"; }

// The devices as the tool lists them (bmpdither_devices_text: a devices file's lines, kind by
// kind under a comment naming each), each line's columns as fields.
std::string Devices() {
    char* text = nullptr;
    if (bmpdither_devices_text(nullptr, nullptr, &text, nullptr) != BMPDITHER_OK) return "[]\n";
    const std::string lines = text;
    bmpdither_free(text);
    std::vector<std::string> items;
    std::string kind;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 2, "# ") == 0) {
            if (line.compare(0, 6, "# NAME") != 0) kind = line.substr(2);
            continue;
        }
        std::vector<std::string> cols;
        size_t p = 0;
        while (cols.size() < 6) {
            const size_t start = line.find_first_not_of(' ', p);
            if (start == std::string::npos) break;
            p = line.find(' ', start);
            cols.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
            if (p == std::string::npos) break;
        }
        if (cols.size() < 6) continue;
        const size_t d = p == std::string::npos ? std::string::npos : line.find_first_not_of(' ', p);
        const std::string description = d == std::string::npos ? "" : line.substr(d);
        items.push_back(Object({Field("name", Quoted(cols[0].c_str())), Field("kind", Quoted(kind.c_str())),
                                Field("size", Quoted(cols[1].c_str())), Field("fit", Quoted(cols[2].c_str())),
                                Field("rotate", Quoted(cols[3].c_str())), Field("colors", Quoted(cols[4].c_str())),
                                Field("dpi", Quoted(cols[5].c_str())), Field("description", Quoted(description.c_str()))}));
    }
    return Array(items);
}

std::string Formats() {
    std::vector<std::string> items;
    bmpdither_format f;
    for (int id = 1; bmpdither_format_info(id, &f) == BMPDITHER_OK; ++id)
        items.push_back(Object({Field("name", Quoted(f.key)), Field("read", Bool(f.can_read)),
                                Field("write", Bool(f.can_write)), Field("extensions", Quoted(f.extensions)),
                                Field("description", Quoted(f.description))}));
    return Array(items);
}

std::string Methods() {
    std::vector<std::string> items;
    for (int m = 0; m < bmpdither_method_count(); ++m)
        items.push_back(Object({Field("name", Quoted(bmpdither_method_name(m))),
                                Field("diffusion", Bool(bmpdither_method_is_diffusion(m) == 1)),
                                Field("description", Quoted(bmpdither_method_description(m)))}));
    return Array(items);
}

std::string Colours() {
    std::vector<std::string> items;
    uint8_t colours[768], measured[768];
    for (int p = 0; bmpdither_choice_name("colours", p) != nullptr; ++p) {
        const char* name = bmpdither_choice_name("colours", p);
        unsigned count = 0;
        std::string colourList;
        if (bmpdither_parse_colours(name, colours, measured, &count, nullptr) == BMPDITHER_OK)
            colourList = bmpdither_tool::ColoursText(colours, measured, count);
        items.push_back(Object({Field("name", Quoted(name)), Field("colors", Quoted(colourList.c_str())),
                                Field("description", Quoted(bmpdither_choice_description("colours", p)))}));
    }
    return Array(items);
}

uint64_t Fnv1a(uint64_t h, const std::string& s) {
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return (h ^ 0xff) * 1099511628211ull;  // a separator, so that ("ab","c") and ("a","bc") differ
}

}  // namespace

std::string ErrorJson(int status, const std::string& reason) {
    return Object({Field("code", std::to_string(status)), Field("reason", Quoted(reason.c_str()))}) + "\n";
}

std::string ListJson(ERoute route) {
    switch (route) {
        case ERoute::Devices: return Devices();
        case ERoute::Formats: return Formats();
        case ERoute::Methods: return Methods();
        case ERoute::Colours: return Colours();
        default: return "";
    }
}

const char* ContentType(int format, const void* picture, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(picture);
    switch (format) {
        case BMPDITHER_FORMAT_PNG: return "image/png";
        case BMPDITHER_FORMAT_TIFF: return "image/tiff";
        case BMPDITHER_FORMAT_PNM:
            if (size >= 2 && p[0] == 'P' && p[1] == '5') return "image/x-portable-graymap";
            if (size >= 2 && p[0] == 'P' && p[1] == '6') return "image/x-portable-pixmap";
            if (size >= 2 && p[0] == 'P' && p[1] == '7') return "image/x-portable-arbitrarymap";
            return "image/x-portable-bitmap";
        case BMPDITHER_FORMAT_C: return "text/x-c";
        case BMPDITHER_FORMAT_ESCPOS:
        case BMPDITHER_FORMAT_RAW: return "application/octet-stream";
        default: return "image/bmp";
    }
}

std::string ETag(const std::string& identity, const std::vector<std::string>& args) {
    uint64_t h = Fnv1a(14695981039346656037ull, BMPDITHER_VERSION_STRING);
    h = Fnv1a(h, bmpdither_version());
    h = Fnv1a(h, identity);
    for (const std::string& a : args) h = Fnv1a(h, a);
    char tag[24];
    std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(h));
    return tag;
}

bool MatchesETag(const std::string& ifNoneMatch, const std::string& etag) {
    size_t start = 0;
    while (start < ifNoneMatch.size()) {
        size_t end = ifNoneMatch.find(',', start);
        if (end == std::string::npos) end = ifNoneMatch.size();
        std::string item = ifNoneMatch.substr(start, end - start);
        const size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
        item = a == std::string::npos ? "" : item.substr(a, b - a + 1);
        if (item.compare(0, 2, "W/") == 0) item = item.substr(2);  // a weak comparison, as for GET
        if (item == "*" || item == etag) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace bmpdither_serve
