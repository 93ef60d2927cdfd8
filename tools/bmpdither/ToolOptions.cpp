#include "ToolOptions.h"

#include <cstring>

#include "EngineLists.h"

namespace bmpdither_tool {
namespace {

// getopt_long's codes for the engine's options: this plus the option's number.
constexpr int kFirstEngineOption = 2000;

struct SToolRow {
    const char* name;
    int code;  // its letter, or an EToolOption
    int hasArg;
    const char* valueName;
    const char* help;
};

// Before the engine's options in --help, and after them.
const SToolRow kLeading[] = {
    {"output-dir", 'o', required_argument, "DIR",
     "write each INPUT into DIR (which must exist) under its own name, in its own family of formats (PNG, TIFF, "
     "PNM and BMP as they are, JPEG as PNG) unless --format says else; an INPUT that is a folder gives its "
     "pictures (other files are skipped with a note)"},
    {"recursive", 'r', no_argument, "", "with -o, a folder's folders too, their pictures under the same paths in DIR"},
    {"jobs", 'j', required_argument, "N", "dither N pictures at once (default: the processors it may run on)"},
    {"in-place", kInPlace, no_argument, "", "let an output replace an input (refused otherwise)"},
    {"preview", kPreview, required_argument, "FILE",
     "also write FILE, a PNG of the output as the panel shows it: each pixel in its colour's measured colour (the "
     "written one where none is measured), at the output's size"},
    {"module", kModule, no_argument, "",
     "the module's behaviour exactly: its method, gray rule and palette rule (a BMP output is then the module's "
     "8-bit BMP)"},
    {"list-methods", kListMethods, no_argument, "", "list the methods with a line on each, and exit"},
    {"list-formats", kListFormats, no_argument, "", "list the formats with what this build reads and writes, and exit"},
    {"list-colors", kListColours, no_argument, "", "list the colour presets with their colours, and exit"},
    {"list-colours", kListColours, no_argument, nullptr, ""},
    {"list-devices", kListDevices, no_argument, "",
     "list the devices by kind, in the form of a devices file, or with NAME operands say in words what each sets, "
     "and exit"},
    {"help-device", kHelpDevice, no_argument, "", "say in words what --device's row sets, and exit"},
    {"devices-file", kDevicesFile, required_argument, "FILE",
     "more devices (or other rows for built-in ones), one a line: NAME SIZE FIT ROTATE COLOURS DPI [DESCRIPTION]"},
};
const SToolRow kTrailing[] = {
    {"quiet", 'q', no_argument, "", "no progress line"},
    {"help", 'h', no_argument, "", "this text, and exit"},
    {"version", 'V', no_argument, "", "version, formats and licence, and exit"},
};

// Text wrapped to 79 columns after a left part, continued at column 25.
std::string HelpLine(const std::string& left, const std::string& text) {
    constexpr size_t kIndent = 25, kWidth = 79;
    std::string out = left.size() < kIndent ? left + std::string(kIndent - left.size(), ' ') : left + "  ";
    size_t column = out.size();
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!first && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(kIndent, ' ');
            column = kIndent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
        at = end + 1;
    }
    return out + "\n";
}

std::string Left(int letter, const char* name, int hasArg, const char* valueName) {
    std::string left = letter > 0 && letter < 128 ? std::string("  -") + static_cast<char>(letter) + ", " : "      ";
    left += std::string("--") + name;
    if (hasArg == required_argument) left += std::string("=") + valueName;
    if (hasArg == optional_argument) left += std::string("[=") + valueName + "]";
    return left;
}

std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// An engine option's help: its line, the names or range it takes, and the tool's default.
std::string EngineHelp(const bmpdither_option& o) {
    std::string text = o.help;
    std::vector<std::string> notes;
    if (o.kind == BMPDITHER_OPTION_CHOICE) {
        std::vector<std::string> names;
        for (int v = 0; bmpdither_choice_name(o.choices, v) != nullptr; ++v)
            if (std::strcmp(o.choices, "format") != 0 || v == 0 || bmpdither_can_write(v))
                names.push_back(bmpdither_choice_name(o.choices, v));
        if (names.size() <= 12) text += ": " + Joined(names);
    } else if (o.kind == BMPDITHER_OPTION_WHOLE && std::strcmp(o.field, "max_pixels") != 0) {
        std::string values = o.values;  // "1 2 4 8" as "1, 2, 4, 8"
        for (size_t at = 0; (at = values.find(' ', at)) != std::string::npos; at += 2) values.replace(at, 1, ", ");
        notes.push_back(values.empty() ? Number(o.min) + " to " + Number(o.max) : values);
    } else if (o.kind == BMPDITHER_OPTION_REAL) {
        notes.push_back(Number(o.min) + " to " + Number(o.max));
    }
    if (o.kind != BMPDITHER_OPTION_FLAG && *o.recommended != '\0' && std::strcmp(o.recommended, "none") != 0)
        notes.push_back(std::string("default ") + o.recommended);
    if (!notes.empty()) text += " (" + Joined(notes, "; ") + ")";
    return text;
}

int HasArg(const bmpdither_option& o) {
    if (o.implied == nullptr) return required_argument;
    return o.kind == BMPDITHER_OPTION_FLAG ? no_argument : optional_argument;
}

}  // namespace

COptionTable::COptionTable() {
    for (int i = 0; i < bmpdither_option_count(); ++i) {
        bmpdither_option o{};
        if (bmpdither_option_info(i, &o) == BMPDITHER_OK) m_engine.push_back(o);
    }
    auto add = [this](const char* name, int hasArg, int code) {
        m_long.push_back({name, hasArg, nullptr, code});
        if (code > 0 && code < 128)
            m_short += std::string(1, static_cast<char>(code)) +
                       (hasArg == required_argument ? ":" : hasArg == optional_argument ? "::" : "");
    };
    for (const SToolRow& r : kLeading) add(r.name, r.hasArg, r.code);
    for (size_t i = 0; i < m_engine.size(); ++i) {
        const bmpdither_option& o = m_engine[i];
        if (o.lacking & BMPDITHER_FRONT_TOOL) continue;
        const int code = kFirstEngineOption + static_cast<int>(i);
        m_long.push_back({o.name, HasArg(o), nullptr, code});
        for (const char* p = o.aliases; *p != '\0';) {
            const size_t n = std::strcspn(p, " ");
            m_aliases.emplace_back(p, n);  // a deque: the names getopt_long holds stay where they are
            m_long.push_back({m_aliases.back().c_str(), HasArg(o), nullptr, code});
            p += n;
            while (*p == ' ') ++p;
        }
        if (o.short_name != 0)
            m_short += std::string(1, static_cast<char>(o.short_name)) + (HasArg(o) == required_argument ? ":" : "");
    }
    for (const SToolRow& r : kTrailing) add(r.name, r.hasArg, r.code);
    m_long.push_back({nullptr, 0, nullptr, 0});
}

const bmpdither_option* COptionTable::Engine(int code) const {
    for (const bmpdither_option& o : m_engine)  // a letter stands for its long option
        if (o.short_name != 0 && o.short_name == code && !(o.lacking & BMPDITHER_FRONT_TOOL)) return &o;
    const int i = code - kFirstEngineOption;
    return i >= 0 && static_cast<size_t>(i) < m_engine.size() ? &m_engine[static_cast<size_t>(i)] : nullptr;
}

std::string COptionTable::Help() const {
    std::string text;
    for (const SToolRow& r : kLeading)
        if (r.valueName != nullptr) text += HelpLine(Left(r.code, r.name, r.hasArg, r.valueName), r.help);
    for (const bmpdither_option& o : m_engine)
        if (!(o.lacking & BMPDITHER_FRONT_TOOL))
            text += HelpLine(Left(o.short_name, o.name, HasArg(o), o.value_name), EngineHelp(o));
    for (const SToolRow& r : kTrailing) text += HelpLine(Left(r.code, r.name, r.hasArg, r.valueName), r.help);
    return text;
}

void COptionTable::SetRecordDefault(bmpdither_options& options, const char* name) const {
    for (const bmpdither_option& o : m_engine)
        if (std::strcmp(o.name, name) == 0) bmpdither_options_set(&options, o.name, o.record_default, nullptr);
}

}  // namespace bmpdither_tool
