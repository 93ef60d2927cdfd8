// The engine's C API as JavaScript (js/) calls it from WebAssembly: options set by name from
// one table, the engine's tables described as JSON, raw pixels written as picture files, and
// the error record read through calls rather than by its layout. Everything else JavaScript
// calls is bmpdither.h itself (bmpdither_pixels, bmpdither_memory, bmpdither_free).
//
// A new option is one row of kOptions; JavaScript passes every option through by name.
#include <cerrno>
#include <cinttypes>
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

// An option's kind: a name from a list, true or false, or a whole number the engine checks.
enum class EKind { Choice, Flag, Number };

struct SNamed {
    std::string name;
    int value;
};
using ChoiceList = std::vector<SNamed>;

// The names an option takes, from the engine's lists (numbered from 0 without gaps).
ChoiceList EngineChoices(const char* option) {
    ChoiceList out;
    for (int v = 0; bmpdither_choice_name(option, v) != nullptr; ++v) out.push_back({bmpdither_choice_name(option, v), v});
    return out;
}
ChoiceList GrayRules() { return EngineChoices("gray"); }
ChoiceList PaletteRules() { return EngineChoices("palette"); }
ChoiceList Backgrounds() { return EngineChoices("background"); }
ChoiceList ListMethods() { return EngineChoices("method"); }

// The formats this build writes, by their keys ("bmp", "pbm").
ChoiceList ListOutputFormats() {
    ChoiceList out;
    for (const SNamed& f : EngineChoices("format"))
        if (bmpdither_can_write(f.value)) out.push_back(f);
    return out;
}

struct SOption {
    const char* name;  // as the Python package's keyword
    EKind kind;
    ChoiceList (*choices)();                       // Choice only
    bool (*set)(bmpdither_options& o, int64_t v);  // false: the value does not fit the field
    int64_t (*get)(const bmpdither_options& o);
};

#define TBDW_FIELD(field, type)                                                                  \
    [](bmpdither_options& o, int64_t v) {                                                        \
        if (static_cast<uint64_t>(v) > uint64_t{std::numeric_limits<type>::max()}) return false; \
        o.field = static_cast<type>(v);                                                          \
        return true;                                                                             \
    },                                                                                           \
        [](const bmpdither_options& o) { return static_cast<int64_t>(o.field); }

const SOption kOptions[] = {
    {"method", EKind::Choice, ListMethods, TBDW_FIELD(method, int)},
    {"gray", EKind::Choice, GrayRules, TBDW_FIELD(gray, int)},
    {"palette", EKind::Choice, PaletteRules, TBDW_FIELD(palette, int)},
    {"invert", EKind::Flag, nullptr, TBDW_FIELD(invert, int)},
    {"serpentine", EKind::Flag, nullptr, TBDW_FIELD(serpentine, int)},
    {"background", EKind::Choice, Backgrounds, TBDW_FIELD(background, int)},
    {"format", EKind::Choice, ListOutputFormats, TBDW_FIELD(format, int)},
    {"depth", EKind::Number, nullptr, TBDW_FIELD(depth, int)},
    {"max_pixels", EKind::Number, nullptr, TBDW_FIELD(max_pixels, uint64_t)},
};

void Fail(bmpdither_error* e, int code, const std::string& why) {
    if (e == nullptr) return;
    e->code = code;
    e->subject = BMPDITHER_SUBJECT_NONE;
    e->system_error = 0;
    std::snprintf(e->reason, sizeof e->reason, "%s", why.c_str());
}

bool ParseChoice(const SOption& opt, const char* text, int64_t& out) {
    for (const SNamed& c : opt.choices())
        if (c.name == text) {
            out = c.value;
            return true;
        }
    return false;
}

bool ParseNumber(const char* text, int64_t& out) {
    if (*text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0) return false;
    out = v;
    return true;
}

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

std::string Describe() {
    bmpdither_options defaults;
    bmpdither_options_init(&defaults);
    std::string s = "{\"version\":";
    AppendJsonString(s, bmpdither_version());
    s += ",\"methods\":[";
    for (int i = 0; i < bmpdither_method_count(); ++i) {
        if (i > 0) s += ',';
        s += "{\"name\":";
        AppendJsonString(s, bmpdither_method_name(i));
        s += ",\"description\":";
        AppendJsonString(s, bmpdither_method_description(i));
        s += '}';
    }
    // Palette presets come with the engine's palettes; this engine has none yet.
    s += "],\"presets\":[],\"layouts\":[";
    for (size_t i = 0; i < sizeof kLayouts / sizeof kLayouts[0]; ++i) {
        if (i > 0) s += ',';
        s += "{\"name\":";
        AppendJsonString(s, kLayouts[i].name);
        s +=
            ",\"value\":" + std::to_string(kLayouts[i].value) + ",\"bytes\":" + std::to_string(kLayouts[i].bytes) + "}";
    }
    s += "],\"options\":[";
    for (size_t i = 0; i < sizeof kOptions / sizeof kOptions[0]; ++i) {
        const SOption& opt = kOptions[i];
        if (i > 0) s += ',';
        s += "{\"name\":";
        AppendJsonString(s, opt.name);
        const int64_t def = opt.get(defaults);
        switch (opt.kind) {
            case EKind::Flag:
                s += ",\"kind\":\"flag\",\"default\":";
                s += def != 0 ? "true" : "false";
                break;
            case EKind::Number:
                s += ",\"kind\":\"number\",\"default\":" + std::to_string(def);
                break;
            case EKind::Choice: {
                s += ",\"kind\":\"choice\",\"choices\":[";
                const char* name = nullptr;  // the default's
                const ChoiceList choices = opt.choices();
                for (const SNamed& c : choices) {
                    if (&c != &choices.front()) s += ',';
                    AppendJsonString(s, c.name.c_str());
                    if (name == nullptr && c.value == def) name = c.name.c_str();
                }
                s += "],\"default\":";
                if (name != nullptr) {
                    AppendJsonString(s, name);
                } else {
                    s += "null";  // none of the names (format: by the output's name)
                }
                break;
            }
        }
        s += '}';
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

// A new options record with the defaults (one thread: the module is built without threads), and
// a new error record; both are released with free. Null when memory is short.
TBDW_EXPORT bmpdither_options* tbdw_options_new(void) {
    auto* o = static_cast<bmpdither_options*>(std::malloc(sizeof(bmpdither_options)));
    if (o == nullptr) return nullptr;
    bmpdither_options_init(o);
    o->threads = 1;  // built without threads
    return o;
}

TBDW_EXPORT bmpdither_error* tbdw_error_new(void) {
    return static_cast<bmpdither_error*>(std::calloc(1, sizeof(bmpdither_error)));
}

// The reason of a failed call.
TBDW_EXPORT const char* tbdw_error_reason(const bmpdither_error* e) { return e->reason; }

// Sets the option `name` (a row of kOptions) from its text: a choice's name, "true" or "false",
// or a whole number. BMPDITHER_OK, or BMPDITHER_E_UNSUPPORTED with the reason in `e`.
TBDW_EXPORT int tbdw_options_set(bmpdither_options* o, const char* name, const char* value, bmpdither_error* e) {
    const SOption* opt = nullptr;
    for (const SOption& row : kOptions)
        if (std::strcmp(row.name, name) == 0) opt = &row;
    if (opt == nullptr) {
        Fail(e, BMPDITHER_E_UNSUPPORTED, std::string("unknown option '") + name + "'");
        return BMPDITHER_E_UNSUPPORTED;
    }
    int64_t v = 0;
    bool ok = false;
    std::string expected;
    switch (opt->kind) {
        case EKind::Choice:
            ok = ParseChoice(*opt, value, v);
            for (const SNamed& c : opt->choices()) expected += (expected.empty() ? "" : ", ") + c.name;
            break;
        case EKind::Flag:
            ok = std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0;
            v = std::strcmp(value, "true") == 0;
            expected = "true or false";
            break;
        case EKind::Number:
            ok = ParseNumber(value, v);
            expected = "a whole number the option can hold";
            break;
    }
    if (ok && opt->set(*o, v)) return BMPDITHER_OK;
    Fail(e, BMPDITHER_E_UNSUPPORTED, std::string("bad value '") + value + "' for option '" + name + "': " + expected);
    return BMPDITHER_E_UNSUPPORTED;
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
