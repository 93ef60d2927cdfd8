// The engine's C API as JavaScript (js/) calls it from WebAssembly: options set by name through
// the engine's one table (bmpdither_options_set), the engine's tables described as JSON, raw pixels written as picture files, and
// the error record read through calls rather than by its layout. Everything else JavaScript
// calls is bmpdither.h itself (bmpdither_pixels, bmpdither_memory, bmpdither_free).
//
// A new option is a row of the engine's table (src/engine/OptionRows.h); JavaScript passes
// every option through by name.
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
    bmpdither_options_recommended(&o);
    o.threads = 1;
    o.filter = DefaultFilter();
}

void Fail(bmpdither_error* e, int code, const std::string& why) {
    if (e == nullptr) return;
    e->code = code;
    e->subject = BMPDITHER_SUBJECT_NONE;
    e->system_error = 0;
    std::snprintf(e->reason, sizeof e->reason, "%s", why.c_str());
}

// An option's choices: the formats this build writes and the filters it resizes with.
ChoiceList ChoicesOf(const bmpdither_option& opt) {
    if (std::strcmp(opt.choices, "format") == 0) return ListOutputFormats();
    ChoiceList choices = EngineChoices(opt.choices);
    if (std::strcmp(opt.choices, "filter") == 0) {
        ChoiceList built;
        for (const SNamed& c : choices)
            if (FilterBuiltIn(c.value)) built.push_back(c);
        choices = built;
    }
    return choices;
}

// An option's default in the package, as JSON: its recommended text as its kind's value (this
// build's filter for the filter; null for none).
// The shortest text that reads back as the number (0.01, not 0.01000000000000000021).
std::string JsonNumber(double v) {
    char text[32];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
}

std::string DefaultJson(const bmpdither_option& opt) {
    const std::string text = opt.recommended;
    switch (opt.kind) {
        case BMPDITHER_OPTION_FLAG: return text == "true" ? "true" : "false";
        case BMPDITHER_OPTION_WHOLE:
        case BMPDITHER_OPTION_REAL: return text.empty() ? "0" : text;
        case BMPDITHER_OPTION_CHOICE: {
            if (std::strcmp(opt.choices, "filter") == 0) {
                std::string s;
                AppendJsonString(s, bmpdither_choice_name("filter", DefaultFilter()));
                return s;
            }
            if (std::strcmp(opt.choices, "format") == 0 && bmpdither_choice_from_name("format", opt.recommended) == 0)
                return "null";  // by the output, which a package's call does not name
            break;
        }
        default: break;
    }
    if (text.empty()) return "null";
    std::string s;
    AppendJsonString(s, opt.recommended);
    return s;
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
    bool firstOption = true;
    for (int i = 0; i < bmpdither_option_count(); ++i) {
        bmpdither_option opt;
        if (bmpdither_option_info(i, &opt) != BMPDITHER_OK || (opt.lacking & BMPDITHER_FRONT_WASM)) continue;
        if (!firstOption) s += ',';
        firstOption = false;
        std::string name = opt.name;  // as the Python package's keyword: dot_gain
        for (char& c : name) c = c == '-' ? '_' : c;
        s += "{\"name\":";
        AppendJsonString(s, name.c_str());
        s += ",\"kind\":\"";
        s += opt.kind == BMPDITHER_OPTION_FLAG     ? "flag"
             : opt.kind == BMPDITHER_OPTION_CHOICE ? "choice"
             : opt.kind == BMPDITHER_OPTION_WHOLE || opt.kind == BMPDITHER_OPTION_REAL ? "number"
                                                                                        : "text";
        s += '"';
        // what a text's native form is, for JavaScript to write it as the tool's text
        static const char* const kForms[] = {"", "", "", "", "size", "crop", "colour", "colours"};
        if (opt.kind >= BMPDITHER_OPTION_SIZE && opt.kind <= BMPDITHER_OPTION_COLOURS)
            s += std::string(",\"form\":\"") + kForms[opt.kind] + '"';
        if (opt.kind == BMPDITHER_OPTION_CHOICE) {
            s += ",\"choices\":[";
            const ChoiceList choices = ChoicesOf(opt);
            for (const SNamed& c : choices) {
                if (&c != &choices.front()) s += ',';
                AppendJsonString(s, c.name.c_str());
            }
            s += ']';
        }
        // a number's range, and the values it takes where they are few (rotate's quarter turns)
        if (opt.kind == BMPDITHER_OPTION_WHOLE || opt.kind == BMPDITHER_OPTION_REAL) {
            s += ",\"min\":" + JsonNumber(opt.min) + ",\"max\":" + JsonNumber(opt.max);
            if (*opt.values != '\0') {
                std::string values = opt.values;
                for (char& c : values) c = c == ' ' ? ',' : c;
                s += ",\"values\":[" + values + ']';
            }
        }
        s += ",\"default\":" + DefaultJson(opt) + ",\"help\":";
        AppendJsonString(s, opt.help);
        // what the page builds its control from: the group, the words beside it (the name's
        // where the table gives none), what a text takes, and whether it is a control at all
        std::string label = *opt.label != '\0' ? opt.label : opt.name;
        if (*opt.label == '\0')
            for (char& c : label) c = c == '-' ? ' ' : c;
        s += ",\"group\":";
        AppendJsonString(s, opt.group);
        s += ",\"label\":";
        AppendJsonString(s, label.c_str());
        s += ",\"valueName\":";
        AppendJsonString(s, opt.value_name);
        s += ",\"scope\":\"";
        s += opt.scope == BMPDITHER_SCOPE_FILE ? "file" : opt.scope == BMPDITHER_SCOPE_PICTURE ? "picture" : "pixels";
        s += "\",\"control\":";
        s += opt.control != 0 ? "true" : "false";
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

// A new options record with the package's defaults, and a new error record; both are released
// with free. Null when memory is short.
TBDW_EXPORT bmpdither_options* tbdw_options_new(void) {
    auto* o = static_cast<bmpdither_options*>(std::malloc(sizeof(bmpdither_options)));
    if (o != nullptr) PackageDefaults(*o);
    return o;
}

TBDW_EXPORT bmpdither_error* tbdw_error_new(void) {
    return static_cast<bmpdither_error*>(std::calloc(1, sizeof(bmpdither_error)));
}

// The reason of a failed call.
TBDW_EXPORT const char* tbdw_error_reason(const bmpdither_error* e) { return e->reason; }

// Sets the option `name` of a record from tbdw_options_new from its text, as the tool spells
// it: the engine's one setter. BMPDITHER_OK, or BMPDITHER_E_BAD_OPTION with the reason in `e`.
TBDW_EXPORT int tbdw_options_set(bmpdither_options* o, const char* name, const char* value, bmpdither_error* e) {
    return bmpdither_options_set(o, name, value, e);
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

// The colours a record's palette shows on the device (its measured colours, in the palette's
// order; a device's palette where the record gives none, as the engine applies it): fills
// `palette` (room for 256 x 3 bytes) and returns their number, or 0 when the record has none
// (the written colours are what it shows).
TBDW_EXPORT int tbdw_options_measured(const bmpdither_options* o, uint8_t* palette) {
    bmpdither_options applied = *o;
    const char* device = o->device != 0 ? bmpdither_choice_name("device", o->device) : nullptr;
    if (device != nullptr && o->colours == nullptr) {
        bmpdither_error e{};
        if (bmpdither_options_set_device(&applied, device, nullptr, -1, &e) != BMPDITHER_OK) return 0;
    }
    if (applied.colours == nullptr || applied.measured_colours == nullptr || applied.colour_count < 2 ||
        applied.colour_count > 256)
        return 0;
    std::memcpy(palette, applied.measured_colours, size_t{applied.colour_count} * 3);
    return static_cast<int>(applied.colour_count);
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
