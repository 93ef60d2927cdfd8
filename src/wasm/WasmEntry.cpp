// The engine's C API as JavaScript (js/) calls it from WebAssembly: options set by name from
// one table, the engine's tables described as JSON, raw pixels written as picture files, and
// the error record read through calls rather than by its layout. Everything else JavaScript
// calls is bmpdither.h itself (bmpdither_pixels, bmpdither_memory, bmpdither_free).
//
// A new option is one row of kOptions; JavaScript passes every option through by name.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bmpdither.h"

#define TBDW_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

// Raw pixel layouts: name, bmpdither_pixels' number, bytes a pixel, and the PAM tuple type that
// holds the same bytes (BGR orders are reordered on the way).
struct SLayout {
    const char* name;
    int value;
    int bytes;
    const char* tupleType;
    bool bgr;
};
constexpr SLayout kLayouts[] = {
    {"gray", BMPDITHER_PIXELS_GRAY8, 1, "GRAYSCALE", false},
    {"rgb", BMPDITHER_PIXELS_RGB24, 3, "RGB", false},
    {"bgr", BMPDITHER_PIXELS_BGR24, 3, "RGB", true},
    {"rgba", BMPDITHER_PIXELS_RGBA32, 4, "RGB_ALPHA", false},
    {"bgra", BMPDITHER_PIXELS_BGRA32, 4, "RGB_ALPHA", true},
};

const SLayout* FindLayout(int value) {
    for (const SLayout& l : kLayouts)
        if (l.value == value) return &l;
    return nullptr;
}

// An option's kind: a name from a list, true or false, a whole number, a number, or text the
// row parses itself (sizes, rectangles, colours).
enum class EKind { Choice, Flag, Number, Real, Text };

struct SNamed {
    std::string name;
    int value;
};
using ChoiceList = std::vector<SNamed>;

void AppendJsonString(std::string& s, const char* text) {
    s += '"';
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            s += esc;
        } else {
            s += static_cast<char>(c);
        }
    }
    s += '"';
}

// The names an option takes, from the engine's lists (numbered from 0 without gaps).
ChoiceList EngineChoices(const char* option) {
    ChoiceList out;
    for (int v = 0; bmpdither_choice_name(option, v) != nullptr; ++v) out.push_back({bmpdither_choice_name(option, v), v});
    return out;
}

// The formats this build writes, by their keys ("bmp", "pbm").
ChoiceList ListOutputFormats() {
    ChoiceList out;
    for (const SNamed& f : EngineChoices("format"))
        if (bmpdither_can_write(f.value)) out.push_back(f);
    return out;
}

// An options record with room for the palette it points to (the record comes first, so that
// the block is released by freeing the record).
struct SRecord {
    bmpdither_options o;
    uint8_t colours[256 * 3];
    uint8_t measured[256 * 3];
};

// Whether this build resizes with a filter: a 2 x 1 gray picture resized to 1 x 1.
bool FilterBuiltIn(int filter) {
    static const uint8_t pam[] = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x80\x80";
    bmpdither_options o;
    bmpdither_options_init(&o);
    o.threads = 1;
    o.resize_width = 1;
    o.filter = filter;
    void* out = nullptr;
    size_t size = 0;
    bmpdither_error e{};
    const int rc = bmpdither_memory(pam, sizeof pam - 1, &o, &out, &size, &e);
    bmpdither_free(out);
    return rc == BMPDITHER_OK;
}

// The engine's default filter where this build has it, else the first one it has: resizing
// without naming a filter works in every build.
int DefaultFilter() {
    static const int filter = [] {
        bmpdither_options o;
        bmpdither_options_init(&o);
        if (FilterBuiltIn(o.filter)) return o.filter;
        for (int v = 0; bmpdither_choice_name("filter", v) != nullptr; ++v)
            if (FilterBuiltIn(v)) return v;
        return o.filter;
    }();
    return filter;
}

// The defaults of the package: the tool's (Floyd-Steinberg on luminance in linear light, an
// 8-bit palette picture's colours giving the gray), on one thread (the module is built without
// threads). The engine's record keeps the module's own at zero.
void PackageDefaults(bmpdither_options& o) {
    bmpdither_options_init(&o);
    o.method = BMPDITHER_METHOD_FLOYD_STEINBERG;
    o.gray = BMPDITHER_GRAY_LINEAR;
    o.palette = BMPDITHER_PALETTE_COLOUR;
    o.threads = 1;
    o.filter = DefaultFilter();
}

bool ParseWhole(const char* text, uint64_t max, uint64_t& out) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

bool ParseReal(const char* text, double& out) {
    if (*text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Whole numbers of pixels separated by the characters of `seps` in turn ("WxH+X+Y": "x++"); an
// empty part is 0 where `emptyZero` allows it.
bool ParseParts(const char* text, const char* seps, bool emptyZero, uint32_t* parts, size_t count) {
    std::string rest = text;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i + 1 < count ? rest.find(seps[i]) : rest.size();
        if (at == std::string::npos) return false;
        const std::string part = rest.substr(0, at);
        uint64_t v = 0;
        if (part.empty() ? !emptyZero : !ParseWhole(part.c_str(), UINT32_MAX, v)) return false;
        parts[i] = static_cast<uint32_t>(v);
        rest = i + 1 < count ? rest.substr(at + 1) : "";
    }
    return true;
}

struct SOption {
    const char* name;  // as the Python package's keyword
    EKind kind;
    const char* list;  // Choice: the engine's list ("format": those this build writes)
    const char* expected;  // Number, Real and Text: what the value must look like
    // Stores the value (its text); false: it does not fit or does not parse
    bool (*set)(SRecord& r, const char* text);
    // The default, as JSON
    std::string (*get)(const bmpdither_options& o);
};

// Rows for a field that holds a number: whole (up to the field's type) or real.
template <typename T>
bool SetWhole(T& field, const char* text) {
    uint64_t v = 0;
    if (!ParseWhole(text, uint64_t{std::numeric_limits<T>::max()}, v)) return false;
    field = static_cast<T>(v);
    return true;
}
bool SetFlag(int& field, const char* text) {
    const bool yes = std::strcmp(text, "true") == 0;
    if (!yes && std::strcmp(text, "false") != 0) return false;
    field = yes ? 1 : 0;
    return true;
}
bool SetReal(double& field, const char* text) { return ParseReal(text, field); }
bool SetChoice(int& field, const char* list, const char* text) {
    const ChoiceList choices = std::strcmp(list, "format") == 0 ? ListOutputFormats() : EngineChoices(list);
    for (const SNamed& c : choices)
        if (c.name == text) {
            field = c.value;
            return true;
        }
    return false;
}
std::string ChoiceDefault(const char* list, int value) {
    const char* name = bmpdither_choice_name(list, value);
    if (name == nullptr || (std::strcmp(list, "format") == 0 && !bmpdither_can_write(value))) return "null";
    std::string s;
    AppendJsonString(s, name);
    return s;
}

#define TBDW_CHOICE(field, list)                                                            \
    {                                                                                       \
#field, EKind::Choice, list, nullptr,                                               \
            [](SRecord& r, const char* t) { return SetChoice(r.o.field, list, t); },    \
            [](const bmpdither_options& o) { return ChoiceDefault(list, o.field); } \
    }
#define TBDW_FLAG(field)                                                                 \
    {                                                                                    \
#field, EKind::Flag, nullptr, "true or false",                                   \
            [](SRecord& r, const char* t) { return SetFlag(r.o.field, t); },         \
            [](const bmpdither_options& o) { return std::string(o.field ? "true" : "false"); } \
    }
#define TBDW_WHOLE(field)                                                                           \
    {                                                                                               \
#field, EKind::Number, nullptr, "a whole number the option can hold",                       \
            [](SRecord& r, const char* t) { return SetWhole(r.o.field, t); },                   \
            [](const bmpdither_options& o) { return std::to_string(o.field); }              \
    }
#define TBDW_REAL(field)                                                                      \
    {                                                                                         \
#field, EKind::Real, nullptr, "a number",                                             \
            [](SRecord& r, const char* t) { return SetReal(r.o.field, t); },              \
            [](const bmpdither_options& o) { return JsonNumber(o.field); }            \
    }

std::string JsonNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The engine's reason for the last value a row refused, where it gives one.
std::string g_refusal;

// colors: a preset's name or a comma list of colours (MEASURED=NATIVE pairs too), as the
// engine parses them for the tool's --colors.
bool SetColours(SRecord& r, const char* text) {
    unsigned count = 0;
    bmpdither_error e{};
    if (bmpdither_parse_colours(text, r.colours, r.measured, &count, &e) != BMPDITHER_OK) {
        g_refusal = e.reason;
        return false;
    }
    r.o.colours = r.colours;
    r.o.measured_colours = r.measured;
    r.o.colour_count = count;
    return true;
}

// strength: 0 to 1, the default 1; the record's 0 stands for 1 and none has a number of its own.
bool SetStrength(SRecord& r, const char* text) {
    double v = 0;
    if (!ParseReal(text, v)) return false;
    r.o.strength = v == 1 ? 0 : v == 0 ? BMPDITHER_STRENGTH_NONE : v;
    return true;
}

// resize: "WxH", "Wx" or "xH" as the tool takes it, or "W,H" (a list), a side 0 or left out
// following the other's scale.
bool SetResize(SRecord& r, const char* text) {
    uint32_t wh[2] = {0, 0};
    if (!ParseParts(text, std::strchr(text, ',') != nullptr ? "," : "x", true, wh, 2) || (wh[0] == 0 && wh[1] == 0))
        return false;
    r.o.resize_width = wh[0];
    r.o.resize_height = wh[1];
    return true;
}

// crop: "WxH+X+Y" as the tool takes it, or "X,Y,W,H" (left, top, width, height: a list).
bool SetCrop(SRecord& r, const char* text) {
    uint32_t p[4] = {0, 0, 0, 0};
    if (std::strchr(text, ',') != nullptr) {
        if (!ParseParts(text, ",,,", false, p, 4)) return false;
    } else {
        uint32_t t[4] = {0, 0, 0, 0};
        if (!ParseParts(text, "x++", false, t, 4)) return false;
        p[0] = t[2], p[1] = t[3], p[2] = t[0], p[3] = t[1];
    }
    if (p[2] == 0 || p[3] == 0) return false;
    r.o.crop_x = p[0], r.o.crop_y = p[1], r.o.crop_width = p[2], r.o.crop_height = p[3];
    return true;
}

// pad: "white", "black" or "#rrggbb".
bool SetPad(SRecord& r, const char* text) {
    if (std::strcmp(text, "white") == 0) return r.o.pad = 0, true;
    if (std::strcmp(text, "black") == 0) return r.o.pad = BMPDITHER_PAD_RGB(0, 0, 0), true;
    if (text[0] != '#' || std::strlen(text) != 7 || std::strspn(text + 1, "0123456789abcdefABCDEF") != 6) return false;
    const unsigned long v = std::strtoul(text + 1, nullptr, 16);
    r.o.pad = v == 0xffffff ? 0 : BMPDITHER_PAD_RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
    return true;
}

std::string Null(const bmpdither_options&) { return "null"; }

const SOption kOptions[] = {
    TBDW_CHOICE(method, "method"),
    TBDW_CHOICE(gray, "gray"),
    TBDW_CHOICE(palette, "palette"),
    TBDW_FLAG(invert),
    TBDW_FLAG(serpentine),
    TBDW_CHOICE(background, "background"),
    TBDW_CHOICE(format, "format"),
    TBDW_WHOLE(depth),
    TBDW_WHOLE(max_pixels),
    TBDW_WHOLE(dpi),
    TBDW_WHOLE(levels),
    {"colors", EKind::Text, nullptr, "a preset's name or a comma list of #rrggbb colours (MEASURED=NATIVE pairs too)",
     SetColours, Null},
    TBDW_CHOICE(match, "match"),
    {"strength", EKind::Real, nullptr, "a number", SetStrength, [](const bmpdither_options&) { return std::string("1"); }},
    TBDW_CHOICE(pixel_form, "pixel_form"),
    TBDW_FLAG(planes),
    {"crop", EKind::Text, nullptr, "WxH+X+Y, or left, top, width and height", SetCrop, Null},
    {"resize", EKind::Text, nullptr, "WxH (a side left out follows the other), or width and height", SetResize, Null},
    TBDW_CHOICE(fit, "fit"),
    TBDW_CHOICE(gravity, "gravity"),
    {"pad", EKind::Text, nullptr, "white, black or #rrggbb", SetPad,
     [](const bmpdither_options&) { return std::string("\"white\""); }},
    TBDW_CHOICE(filter, "filter"),
    TBDW_WHOLE(rotate),
    TBDW_FLAG(normalize),
    TBDW_REAL(sharpen),
    TBDW_REAL(brightness),
    TBDW_REAL(contrast),
    // the record's 0 is no curve: a gamma of 1
    {"gamma", EKind::Real, nullptr, "a number", [](SRecord& r, const char* t) { return SetReal(r.o.gamma, t); },
     [](const bmpdither_options& o) { return JsonNumber(o.gamma == 0 ? 1 : o.gamma); }},
    TBDW_REAL(dot_gain),
    TBDW_CHOICE(device, "device"),
};

void Fail(bmpdither_error* e, int code, const std::string& why) {
    if (e == nullptr) return;
    e->code = code;
    e->subject = BMPDITHER_SUBJECT_NONE;
    e->system_error = 0;
    std::snprintf(e->reason, sizeof e->reason, "%s", why.c_str());
}

// An option's choices: the formats this build writes and the filters it resizes with.
ChoiceList ChoicesOf(const SOption& opt) {
    if (std::strcmp(opt.list, "format") == 0) return ListOutputFormats();
    ChoiceList choices = EngineChoices(opt.list);
    if (std::strcmp(opt.list, "filter") == 0) {
        ChoiceList built;
        for (const SNamed& c : choices)
            if (FilterBuiltIn(c.value)) built.push_back(c);
        choices = built;
    }
    return choices;
}

// A palette preset's colours as JSON lists of "#rrggbb": the colours written, and those the
// device shows.
std::string PresetJson(const char* name, const char* description) {
    uint8_t native[768], measured[768];
    unsigned count = 0;
    bmpdither_error e{};
    std::string s = "{\"name\":";
    AppendJsonString(s, name);
    s += ",\"description\":";
    AppendJsonString(s, description);
    if (bmpdither_parse_colours(name, native, measured, &count, &e) != BMPDITHER_OK) count = 0;
    for (const auto& [key, colours] : {std::pair<const char*, const uint8_t*>{"colors", native}, {"measured", measured}}) {
        s += ",\"";
        s += key;
        s += "\":[";
        for (unsigned k = 0; k < count; ++k) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%s\"#%02x%02x%02x\"", k > 0 ? "," : "", colours[3 * k], colours[3 * k + 1],
                          colours[3 * k + 2]);
            s += hex;
        }
        s += ']';
    }
    return s + '}';
}

std::string Describe() {
    bmpdither_options defaults;
    PackageDefaults(defaults);
    std::string s = "{\"version\":";
    AppendJsonString(s, bmpdither_version());
    s += ",\"methods\":[";
    for (int i = 0; i < bmpdither_method_count(); ++i) {
        if (i > 0) s += ',';
        s += "{\"name\":";
        AppendJsonString(s, bmpdither_method_name(i));
        s += ",\"description\":";
        AppendJsonString(s, bmpdither_method_description(i));
        s += ",\"diffusion\":";
        s += bmpdither_method_is_diffusion(i) ? "true" : "false";
        s += '}';
    }
    s += "],\"presets\":[";
    for (int v = 0; bmpdither_choice_name("colours", v) != nullptr; ++v) {
        if (v > 0) s += ',';
        s += PresetJson(bmpdither_choice_name("colours", v), bmpdither_choice_description("colours", v));
    }
    s += "],\"devices\":[";
    for (int v = 1; bmpdither_choice_name("device", v) != nullptr; ++v) {
        if (v > 1) s += ',';
        s += "{\"name\":";
        AppendJsonString(s, bmpdither_choice_name("device", v));
        s += ",\"description\":";
        AppendJsonString(s, bmpdither_choice_description("device", v));
        s += '}';
    }
    s += "],\"filters\":[";
    bool first = true;
    for (int v = 0; bmpdither_choice_name("filter", v) != nullptr; ++v)
        if (FilterBuiltIn(v)) {
            if (!first) s += ',';
            first = false;
            AppendJsonString(s, bmpdither_choice_name("filter", v));
        }
    s += "],\"layouts\":[";
    for (size_t i = 0; i < sizeof kLayouts / sizeof kLayouts[0]; ++i) {
        if (i > 0) s += ',';
        s += "{\"name\":";
        AppendJsonString(s, kLayouts[i].name);
        s +=
            ",\"value\":" + std::to_string(kLayouts[i].value) + ",\"bytes\":" + std::to_string(kLayouts[i].bytes) + "}";
    }
    s += "],\"options\":[";
    static const char* const kKinds[] = {"choice", "flag", "number", "number", "text"};
    for (size_t i = 0; i < sizeof kOptions / sizeof kOptions[0]; ++i) {
        const SOption& opt = kOptions[i];
        if (i > 0) s += ',';
        s += "{\"name\":";
        AppendJsonString(s, opt.name);
        s += ",\"kind\":\"";
        s += kKinds[static_cast<int>(opt.kind)];
        s += '"';
        if (opt.kind == EKind::Choice) {
            s += ",\"choices\":[";
            const ChoiceList choices = ChoicesOf(opt);
            for (const SNamed& c : choices) {
                if (&c != &choices.front()) s += ',';
                AppendJsonString(s, c.name.c_str());
            }
            s += ']';
        }
        s += ",\"default\":" + opt.get(defaults) + '}';
    }
    s += "]}";
    return s;
}

}  // namespace

// The engine's tables as JSON: version, methods, presets, pixel layouts, options with their
// kinds, choices and defaults. The text lives as long as the module.
TBDW_EXPORT const char* tbdw_describe(void) {
    static const std::string text = Describe();
    return text.c_str();
}

// A new options record with the package's defaults, and a new error record; both are released
// with free. Null when memory is short.
TBDW_EXPORT bmpdither_options* tbdw_options_new(void) {
    auto* r = static_cast<SRecord*>(std::malloc(sizeof(SRecord)));
    if (r == nullptr) return nullptr;
    PackageDefaults(r->o);
    return &r->o;
}

TBDW_EXPORT bmpdither_error* tbdw_error_new(void) {
    return static_cast<bmpdither_error*>(std::calloc(1, sizeof(bmpdither_error)));
}

// The reason of a failed call.
TBDW_EXPORT const char* tbdw_error_reason(const bmpdither_error* e) { return e->reason; }

// Sets the option `name` (a row of kOptions) of a record from tbdw_options_new, from its text:
// a choice's name, "true" or "false", a number, or the row's text. BMPDITHER_OK, or
// BMPDITHER_E_BAD_OPTION with the reason in `e`.
TBDW_EXPORT int tbdw_options_set(bmpdither_options* o, const char* name, const char* value, bmpdither_error* e) {
    const SOption* opt = nullptr;
    for (const SOption& row : kOptions)
        if (std::strcmp(row.name, name) == 0) opt = &row;
    if (opt == nullptr) {
        Fail(e, BMPDITHER_E_BAD_OPTION, std::string("unknown option '") + name + "'");
        return BMPDITHER_E_BAD_OPTION;
    }
    g_refusal.clear();
    if (opt->set(*reinterpret_cast<SRecord*>(o), value)) return BMPDITHER_OK;
    std::string expected = g_refusal;
    if (!expected.empty()) {
    } else if (opt->kind == EKind::Choice) {
        for (const SNamed& c : ChoicesOf(*opt)) expected += (expected.empty() ? "" : ", ") + c.name;
    } else {
        expected = opt->expected;
    }
    Fail(e, BMPDITHER_E_BAD_OPTION, std::string("bad value '") + value + "' for option '" + name + "': " + expected);
    return BMPDITHER_E_BAD_OPTION;
}

// The colours or gray levels a record gives the output, unless its device gives them: fills
// `palette` (room for 256 x 3 bytes) with their colours (the gray ramp for levels, black and
// white for neither) and returns their number, plus 0x1000 when they are a palette's colours.
TBDW_EXPORT int tbdw_options_palette(const bmpdither_options* o, uint8_t* palette) {
    if (o->colours != nullptr && o->colour_count >= 2 && o->colour_count <= 256) {
        std::memcpy(palette, o->colours, size_t{o->colour_count} * 3);
        return static_cast<int>(o->colour_count) | 0x1000;
    }
    const unsigned levels = o->levels >= 2 && o->levels <= 256 ? o->levels : 2;
    for (unsigned k = 0; k < levels; ++k)
        std::memset(palette + 3 * k, static_cast<int>((510 * k + levels - 1) / (2 * (levels - 1))), 3);
    return static_cast<int>(levels);
}

// Non-zero when a record's stages may change the picture's size (crop, resizing, quarter turns,
// a device), which raw pixels (bmpdither_pixels) keep.
TBDW_EXPORT int tbdw_options_resize(const bmpdither_options* o) {
    return o->crop_width != 0 || o->crop_height != 0 || o->resize_width != 0 || o->resize_height != 0 ||
           o->rotate != 0 || o->device != 0;
}

// Raw pixels to a picture file in memory (the options' format, BMP by default): the rows are
// handed to the engine's PAM reader, which takes them through the same gray conversion as
// bmpdither_pixels, and written by the engine's writer. Rows count from the top.
TBDW_EXPORT int tbdw_pixels_to_file(const uint8_t* pixels, int layout, uint32_t width, uint32_t height, int32_t stride,
                                    const bmpdither_options* options, void** output, size_t* output_size,
                                    bmpdither_error* e) {
    *output = nullptr;
    *output_size = 0;
    const SLayout* l = FindLayout(layout);
    if (l == nullptr) {
        Fail(e, BMPDITHER_E_UNSUPPORTED, "unknown pixel layout");
        return BMPDITHER_E_UNSUPPORTED;
    }
    const uint64_t row = uint64_t{width} * static_cast<uint64_t>(l->bytes);
    if (width == 0 || height == 0 || stride < 0 || static_cast<uint64_t>(stride) < row) {
        Fail(e, BMPDITHER_E_INTERNAL,
             width == 0 || height == 0 ? "the picture is empty" : "a stride is shorter than a row");
        return BMPDITHER_E_INTERNAL;
    }
    char header[128];
    const int n = std::snprintf(
        header, sizeof header, "P7\nWIDTH %" PRIu32 "\nHEIGHT %" PRIu32 "\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
        width, height, l->bytes, l->tupleType);
    const uint64_t total = static_cast<uint64_t>(n) + row * height;
    if (total > SIZE_MAX) {
        Fail(e, BMPDITHER_E_TOO_LARGE, "the picture is too large for this memory");
        return BMPDITHER_E_TOO_LARGE;
    }
    auto* pam = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
    if (pam == nullptr) {
        Fail(e, BMPDITHER_E_OUT_OF_MEMORY, "cannot allocate memory");
        return BMPDITHER_E_OUT_OF_MEMORY;
    }
    std::memcpy(pam, header, static_cast<size_t>(n));
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + uint64_t{y} * static_cast<uint32_t>(stride);
        uint8_t* out = pam + n + uint64_t{y} * row;
        std::memcpy(out, in, static_cast<size_t>(row));
        if (l->bgr)
            for (uint64_t x = 0; x < row; x += static_cast<uint64_t>(l->bytes)) std::swap(out[x], out[x + 2]);
    }
    const int rc = bmpdither_memory(pam, static_cast<size_t>(total), options, output, output_size, e);
    std::free(pam);
    return rc;
}
