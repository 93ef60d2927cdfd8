/*
 * Expands the rows of OptionRows.h into one table that ties each option's description to the byte
 * range of its record fields; options are read and written by copying bytes at those offsets. A
 * name goes through FindRow and its value through Store into a scratch copy, and the row's bytes
 * reach the caller's record once nothing has been refused. The record's own `size` says how much
 * of it may be written, so it must be set before a setter is called. The table and the set of
 * palettes are shared by all calls and last as long as the program.
 */
#include "OptionTable.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <type_traits>
#include <vector>

#include "Choices.h"
#include "ColourList.h"
#include "DeviceOptions.h"
#include "DeviceText.h"
#include "DevicesFile.h"
#include "FormatTable.h"
#include "Geometry.h"
#include "NameLists.h"
#include "OptionRows.h"

namespace tbd {
namespace {

// One enumerator per row in list order, so an id's number is also its row's index in the table and
// in kEnds.
enum class EOption {
#define TBD_OPTION_ID(id, ...) id,
    TBD_OPTION_ROWS(TBD_OPTION_ID)
#undef TBD_OPTION_ID
};

// The bytes from `offset` up to `end` are what SetOption copies into the caller's record for this
// option.
struct SRow {
    EOption id;
    size_t offset;  // of its field in the record
    size_t end;     // past the last of its fields
    bool isSigned;  // its field's type
    bmpdither_option info;
};

// The smallest record size that still holds the whole field.
#define TBD_FIELD_END(field) (offsetof(bmpdither_options, field) + sizeof(bmpdither_options::field))

// The 0 after the offset is `end`, which Rows() fills in. A pointer field counts as signed or not
// by what it points to. The limits become doubles, so the largest 64-bit maximum rounds up to
// 2^64; WholeMax turns it back.
#define TBD_OPTION_ROW(id, name, aliases, letter, kind, field, choices, lo, hi, values, recordDefault, recommended, \
                       implied, valueName, help, lacking, scope, group, label, control)                         \
    {EOption::id, offsetof(bmpdither_options, field), 0,                                                        \
     std::is_signed<std::remove_pointer_t<decltype(bmpdither_options::field)>>::value,                          \
     {name, aliases, letter, BMPDITHER_OPTION_##kind, #field, choices, static_cast<double>(lo),                 \
      static_cast<double>(hi), values, recordDefault, recommended, implied, valueName, help, lacking, scope,     \
      group, label, control}},
#define TBD_OPTION_ONE(...) +1
// Each row expands to +1, so three rows would give 0 +1 +1 +1 = 3, known at compile time.
constexpr size_t kRowCount = 0 TBD_OPTION_ROWS(TBD_OPTION_ONE);
#undef TBD_OPTION_ONE

// Past the last field a row sets, for the record's size check.
size_t FieldEnd(const SRow& row) {
    // These options set several fields at once. The end of the last one makes offset to end span
    // the whole group, which holds as long as the record keeps the group's fields together and in
    // this order.
    switch (row.id) {
        case EOption::Crop: return TBD_FIELD_END(crop_height);
        case EOption::Resize: return TBD_FIELD_END(resize_height);
        case EOption::Colours: return TBD_FIELD_END(colour_count);
        default: break;
    }
    static const size_t kEnds[] = {
#define TBD_OPTION_END(id, name, aliases, letter, kind, field, ...) TBD_FIELD_END(field),
        TBD_OPTION_ROWS(TBD_OPTION_END)
#undef TBD_OPTION_END
    };
    return kEnds[static_cast<size_t>(row.id)];
}

// The vector is not changed once built, so pointers to its rows and their descriptions stay valid.
const SRow* Rows() {
    // made on first use: some rows take a list their stage makes
    static const std::vector<SRow> rows = [] {
        std::vector<SRow> all = {TBD_OPTION_ROWS(TBD_OPTION_ROW)};
        // Must happen before a row is used: an `end` of 0 would pass every record size and give a
        // length below zero to copy.
        for (SRow& r : all) r.end = FieldEnd(r);
        return all;
    }();
    return rows.data();
}
#undef TBD_OPTION_ROW

// Names compared without case, '-' or '_': dot-gain, dot_gain and dotGain are one.
std::string Folded(const char* name) {
    std::string s;
    // Upper case is lowered by arithmetic on A to Z, so the result does not depend on the locale;
    // "Dot-Gain" becomes "dotgain".
    for (const char* p = name; *p != '\0'; ++p)
        if (*p != '-' && *p != '_') s += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    return s;
}

// Rows are tried in table order, each by its name and then its aliases, and the first match wins.
// A new name must therefore differ from the earlier ones after folding, not just in spelling.
const SRow* FindRow(const char* name) {
    const std::string want = Folded(name);
    for (size_t i = 0; i < kRowCount; ++i) {
        const SRow& r = Rows()[i];
        if (want == Folded(r.info.name)) return &r;
        for (const char* p = r.info.aliases; *p != '\0';) {
            // The length of the next alias, up to a space or the end. For "ab c" it is 2, then the
            // space is skipped, then it is 1 and the loop ends at the terminator.
            const size_t n = std::strcspn(p, " ");
            if (n > 0 && want == Folded(std::string(p, n).c_str())) return &r;
            p += n;
            while (*p == ' ') ++p;
        }
    }
    return nullptr;
}

// Fifteen significant digits bring back the decimal a limit was written as: 0.1 prints as 0.1,
// where seventeen would print 0.10000000000000001.
std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The literal rounds to 2^64 as a double, and converting that to uint64_t is undefined, so
// anything from there up becomes UINT64_MAX.
uint64_t WholeMax(double max) { return max >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(max); }

// Names (one word each) in words: "a, b or c".
std::string Joined(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) list += item + ' ';
    return ListInWords(list.c_str());
}

// The names a choice takes (for formats: those this build writes).
std::vector<std::string> ChoiceNames(const SChoiceList& list, bool format) {
    std::vector<std::string> names;
    // A choice's number is its position in the list. For formats, 0 is kept without looking it up
    // in the format table.
    for (size_t v = 0; v < list.count(); ++v)
        if (!format || v == 0 || CanWrite(*FormatById(EngineFormats(), static_cast<EFormat>(v))))
            names.push_back(list.at(v).name);
    return names;
}

// What a row takes, for its refusals.
std::string Takes(const SRow& row) {
    const bmpdither_option& o = row.info;
    switch (o.kind) {
        case BMPDITHER_OPTION_FLAG: return "true or false";
        // The maximum goes through WholeMax because Number would show the largest one as
        // 1.84467440737096e+19. A row with listed values names those instead of its range.
        case BMPDITHER_OPTION_WHOLE: {
            if (*o.values == '\0')
                return "a whole number from " + Number(o.min) + " to " + std::to_string(WholeMax(o.max));
            return ListInWords(o.values);
        }
        case BMPDITHER_OPTION_REAL: return "a number from " + Number(o.min) + " to " + Number(o.max);
        case BMPDITHER_OPTION_CHOICE: {
            const std::vector<std::string> names = ChoiceNames(*FindChoices(o.choices), row.id == EOption::Format);
            // A list this long would swamp the message, so the refusal points to the command that
            // prints it.
            if (names.size() > 32) return std::string("unknown ") + o.name + " (--list-" + o.name + "s shows them)";
            return "choose " + Joined(names);
        }
        // The remaining kinds have no range or list of names to show; Store takes their reasons
        // from their parsers.
        default: return "";
    }
}

bool ParseWhole(const char* text, uint64_t max, uint64_t& out) {
    // strtoull skips leading spaces and takes a sign, turning "-1" into 18446744073709551615, so
    // the text must begin with a digit.
    if (*text < '0' || *text > '9') return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would look
    // like a refusal here.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

bool ParseReal(const char* text, double& out) {
    // strchr also finds the terminator, so empty text has to be tested first. The list of first
    // characters keeps out spaces, "inf" and "nan".
    if (*text == '\0' || std::strchr("+-.0123456789", *text) == nullptr) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // "1e999" is stopped by errno, "1.5x" by the leftover text, and "-inf", which passes the first
    // test, by isfinite.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The comma form used here and below assigns first and then returns the last value. `out` keeps
// its old value when the word is not known.
bool ParseFlag(const char* text, int& out) {
    const std::string t = LowerAscii(text);
    for (const char* yes : {"true", "yes", "on", "1"})
        if (t == yes) return out = 1, true;
    for (const char* no : {"false", "no", "off", "0"})
        if (t == no) return out = 0, true;
    return false;
}

// One copy of each distinct palette the setter has been given, native then measured colours:
// the records point into them.
const uint8_t* InternedPalette(const std::string& bytes) {
    static std::mutex mutex;
    // A set's elements stay where they are when others are added, and nothing is erased, so the
    // pointers handed out remain valid. The same bytes given again yield the same pointer.
    static std::set<std::string> palettes;
    // Records may be filled on several threads at once, and both the search and the insertion
    // touch the shared set.
    std::lock_guard<std::mutex> lock(mutex);
    return reinterpret_cast<const uint8_t*>(palettes.insert(bytes).first->data());
}

// Copies as many bytes as T has, so T must match the field's width: an int passed for a double
// field would leave half of it unchanged.
template <typename T>
void Put(bmpdither_options& o, size_t offset, T value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&o) + offset, &value, sizeof value);
}

// The value into the record; false with what is wrong with it.
bool Store(const SRow& row, const char* value, bmpdither_options& o, std::string& why) {
    const bmpdither_option& info = row.info;
    // Tells 8-byte whole number fields from 4-byte ones further down.
    const size_t size = row.end - row.offset;
    switch (info.kind) {
        case BMPDITHER_OPTION_FLAG: {
            int on = 0;
            if (!ParseFlag(value, on)) return why = Takes(row), false;
            Put(o, row.offset, on);
            return true;
        }
        // The maximum is checked on the integer itself, so large values lose no digits to a
        // double. Where the row lists its values, the text must be among them as well.
        case BMPDITHER_OPTION_WHOLE: {
            uint64_t v = 0;
            if (!ParseWhole(value, WholeMax(info.max), v) || static_cast<double>(v) < info.min ||
                (*info.values != '\0' && !NameListHas(info.values, value)))
                return why = Takes(row), false;
            // the record's 0 feed is the default; none has a number of its own
            if (row.id == EOption::Feed && v == 0) {
                Put(o, row.offset, int{BMPDITHER_FEED_NONE});
            } else if (size == sizeof(uint64_t)) {
                Put(o, row.offset, v);
            } else {
                Put(o, row.offset, static_cast<uint32_t>(v));
            }
            return true;
        }
        case BMPDITHER_OPTION_REAL: {
            double v = 0;
            if (!ParseReal(value, v) || !(v >= info.min && v <= info.max)) return why = Takes(row), false;
            // the record's 0 strength is all of the error; none has a number of its own
            if (row.id == EOption::Strength && v == 0) v = BMPDITHER_STRENGTH_NONE;
            Put(o, row.offset, v);
            return true;
        }
        case BMPDITHER_OPTION_CHOICE: {
            const SChoiceList& list = *FindChoices(info.choices);
            // Negative for a name that is not in the list; otherwise the choice's number, stored
            // as it is.
            const int v = ChoiceFromName(list, value);
            if (v < 0) return why = Takes(row), false;
            // A known format may still be one this build cannot write. It gets a reason of its
            // own, followed by the names that can be used.
            if (row.id == EOption::Format && v != BMPDITHER_FORMAT_AUTO) {
                const SPictureFormat* f = FormatById(EngineFormats(), static_cast<EFormat>(v));
                if (!CanWrite(*f)) return why = std::string("cannot write ") + f->name + " files; " + Takes(row), false;
            }
            Put(o, row.offset, v);
            return true;
        }
        case BMPDITHER_OPTION_SIZE: {
            // Sets the pixel fields and the millimetre fields together, so the parts not given
            // replace what an earlier size left behind. SetOption copies the two groups
            // separately.
            SResize r;
            if (const char* bad = ParseResize(value, r)) return why = bad, false;
            o.resize_width = r.width;
            o.resize_height = r.height;
            o.resize_width_mm = r.widthMm;
            o.resize_height_mm = r.heightMm;
            return true;
        }
        case BMPDITHER_OPTION_CROP: {
            SCrop c;
            if (const char* bad = ParseCrop(value, c)) return why = bad, false;
            o.crop_x = c.x, o.crop_y = c.y, o.crop_width = c.width, o.crop_height = c.height;
            o.crop_x_mm = c.xMm, o.crop_y_mm = c.yMm, o.crop_width_mm = c.widthMm, o.crop_height_mm = c.heightMm;
            return true;
        }
        case BMPDITHER_OPTION_COLOUR: {
            SColour c{};
            if (const char* bad = ParseColour(value, c)) return why = bad, false;
            const bool white = c == SColour{255, 255, 255};
            // White is stored as 0, the same value as a zeroed record has, so asking for white and
            // leaving the field alone give the same record.
            o.pad = white ? 0 : BMPDITHER_PAD_RGB(c.r, c.g, c.b);
            return true;
        }
        case BMPDITHER_OPTION_COLOURS: {
            SDevicePalette p;
            SColourRefusal refusal;
            // preset names and hex digits in any case, as every other name
            if (!ParseColourList(LowerAscii(value).c_str(), p, refusal)) return why = refusal.reason, false;
            // Three bytes per native colour, then three per measured one. With 2 colours the
            // native ones start at 0 and 3 and the measured ones at 6 and 9, so measured_colours
            // is kept + 6.
            std::string bytes(6 * p.count, '\0');
            for (uint32_t k = 0; k < p.count; ++k) {
                const SColour n = p.native[k], m = p.measured[k];
                const char nb[3] = {static_cast<char>(n.r), static_cast<char>(n.g), static_cast<char>(n.b)};
                const char mb[3] = {static_cast<char>(m.r), static_cast<char>(m.g), static_cast<char>(m.b)};
                bytes.replace(3 * k, 3, nb, 3);
                bytes.replace(3 * (p.count + k), 3, mb, 3);
            }
            // The record borrows these bytes and must not free them. `bytes` itself ends with this
            // block, so its own data could not be stored.
            const uint8_t* kept = InternedPalette(bytes);
            o.colours = kept;
            o.measured_colours = kept + 3 * p.count;
            o.colour_count = p.count;
            return true;
        }
        default: break;
    }
    return why = "an option of a kind this library does not know", false;  // a row's kind without its parser
}

}  // namespace

size_t OptionCount() { return kRowCount; }

const bmpdither_option* OptionAt(size_t index) { return index < kRowCount ? &Rows()[index].info : nullptr; }

bool SetOption(bmpdither_options& o, const char* name, const char* value, std::string& why) {
    if (name == nullptr) return why = "no option name", false;
    const SRow* row = FindRow(name);
    // the value as given, cut short where it would crowd out the reason
    std::string given = value == nullptr ? "" : value;
    // 36 characters and three dots: a value of 41 characters is shown as 39, while one of 40 is
    // shown whole.
    if (given.size() > 40) given = given.substr(0, 36) + "...";
    const std::string shown = value == nullptr ? std::string(name) : std::string(name) + "=" + given;
    if (row == nullptr) return why = std::string("unknown option '") + name + "'", false;
    // Checked before anything is written, since the row's fields would otherwise lie past the end
    // of a shorter record.
    if (o.size < row->end)
        return why = shown + ": the options record is older than this option (call bmpdither_options_init)", false;
    // A name without a value takes the row's implied value, if it has one; an empty string counts
    // as a value and goes to the parser.
    if (value == nullptr) value = row->info.implied;
    if (value == nullptr) return why = shown + ": a value is needed: " + Takes(*row), false;
    // a copy of the part the caller's record has, so that a refusal leaves it as it was
    bmpdither_options changed;
    // Fields the caller's record lacks read as 0 in the copy. A record larger than this one is
    // copied up to the part known here.
    std::memset(&changed, 0, sizeof changed);
    std::memcpy(&changed, &o, o.size < sizeof changed ? o.size : sizeof changed);
    std::string bad;
    if (!Store(*row, value, changed, bad)) return why = shown + ": " + bad, false;
    // a size's and a crop's lengths lie in fields of their own, appended later
    uint8_t* to = reinterpret_cast<uint8_t*>(&o);
    const uint8_t* from = reinterpret_cast<const uint8_t*>(&changed);
    // The range of the millimetre fields; `end` stays 0 for options without any, which switches
    // off the steps below.
    size_t begin = 0, end = 0;
    if (row->id == EOption::Resize) begin = offsetof(bmpdither_options, resize_width_mm), end = TBD_FIELD_END(resize_height_mm);
    if (row->id == EOption::Crop) begin = offsetof(bmpdither_options, crop_x_mm), end = TBD_FIELD_END(crop_height_mm);
    // A byte other than 0 means a length was given. An older record without these fields still
    // takes a size or crop in pixels alone.
    const bool lengths = end != 0 && std::any_of(from + begin, from + end, [](uint8_t b) { return b != 0; });
    if (lengths && o.size < end)
        return why = shown + ": the options record is older than lengths (call bmpdither_options_init)", false;
    std::memcpy(to + row->offset, from + row->offset, row->end - row->offset);
    // Copied even when all zero, so that a size in pixels clears the lengths set by an earlier
    // call.
    if (end != 0 && o.size >= end) std::memcpy(to + begin, from + begin, end - begin);
    return true;
}

// Reads each field at its offset without looking at `size`, so the record must have all the
// fields. Flags, sizes, crops and colours are passed over, and the first refusal in table order is
// the one reported.
bool RecordValuesTaken(const bmpdither_options& o, std::string& why) {
    const uint8_t* record = reinterpret_cast<const uint8_t*>(&o);
    for (size_t i = 0; i < kRowCount; ++i) {
        const SRow& row = Rows()[i];
        const bmpdither_option& info = row.info;
        if (info.kind == BMPDITHER_OPTION_CHOICE) {
            int v = 0;
            std::memcpy(&v, record + row.offset, sizeof v);
            // The refusal shows the number, since a value outside the list has no name.
            if (!IsChoice(*FindChoices(info.choices), v))
                return why = std::string(info.field) + "=" + std::to_string(v) + ": " + Takes(row), false;
            continue;
        }
        if (info.kind != BMPDITHER_OPTION_WHOLE && info.kind != BMPDITHER_OPTION_REAL) continue;
        double v = 0;
        std::string text;
        if (info.kind == BMPDITHER_OPTION_REAL) {
            std::memcpy(&v, record + row.offset, sizeof v);
            text = Number(v);
        } else if (row.end - row.offset == sizeof(uint64_t)) {
            // The double serves for the range test; the text is made from the integer, so the
            // message and the list comparison have its exact digits.
            uint64_t whole = 0;
            std::memcpy(&whole, record + row.offset, sizeof whole);
            v = static_cast<double>(whole);
            text = std::to_string(whole);
        } else {
            // The same four bytes are read both ways: all bits set is -1 in a signed field and
            // 4294967295 in an unsigned one, and the row says which to test and show.
            uint32_t bits = 0;
            int32_t signedBits = 0;
            std::memcpy(&bits, record + row.offset, sizeof bits);
            std::memcpy(&signedBits, record + row.offset, sizeof signedBits);
            v = row.isSigned ? static_cast<double>(signedBits) : static_cast<double>(bits);
            text = row.isSigned ? std::to_string(signedBits) : std::to_string(bits);
        }
        // 0 is the record's default, and a row's 0 of its own is written as the setter writes it
        if (v == 0 || (row.id == EOption::Strength && v == BMPDITHER_STRENGTH_NONE) ||
            (row.id == EOption::Feed && v == BMPDITHER_FEED_NONE))
            continue;
        const bool listed = *info.values == '\0' || NameListHas(info.values, text);
        // Written as "not inside" so that a NaN in the record, for which both comparisons are
        // false, is refused too.
        if (!(v >= info.min && v <= info.max) || !listed) return why = std::string(info.field) + "=" + text + ": " + Takes(row), false;
    }
    return true;
}

void RecommendedOptions(bmpdither_options* options, size_t size) {
    if (options == nullptr) return;
    std::memset(options, 0, size);
    // Too small to hold even `size`: the bytes are left zeroed and no option is set.
    if (size < sizeof options->size) return;
    // Must come before the loop, as SetOption refuses options that lie past the record's stated
    // size.
    options->size = size;
    for (size_t i = 0; i < kRowCount; ++i) {
        const bmpdither_option& info = Rows()[i].info;
        std::string why;
        // A zeroed record already stands for the record defaults, so just the recommendations that
        // differ are set. Options past the end of an older, shorter record are skipped.
        if (*info.recommended != '\0' && std::strcmp(info.recommended, info.record_default) != 0 && Rows()[i].end <= size)
            SetOption(*options, info.name, info.recommended, why);
    }
}

namespace {

bool ReadDevicesFile(const char* path, std::vector<SDevice>& rows, std::string& why) {
    // No file is not an error: `rows` stays empty and the lookup has just the built-in devices to
    // go through.
    if (path == nullptr) return true;
    FILE* f = std::fopen(path, "rb");
    const std::string shown = std::string("devices-file=") + path;
    if (f == nullptr) return why = shown + ": cannot open the devices file: " + std::strerror(errno), false;
    // One byte more than the limit, so that the parser can tell a file that is too long from one
    // exactly at the limit without the rest being read.
    std::string text(kMaxDevicesFileBytes + 1, '\0');
    const size_t n = std::fread(&text[0], 1, text.size(), f);
    // Asked before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return why = shown + ": cannot read the devices file", false;
    std::vector<const char*> presets;  // the colours a row may name
    const SChoiceList& colours = *FindChoices("colours");
    for (size_t p = 0; p < colours.count(); ++p) presets.push_back(colours.at(p).name);
    std::string bad;
    if (!ParseDevicesFile(text.data(), n, presets.data(), presets.size(), rows, bad))
        return why = shown + ": " + bad, false;
    return true;
}

}  // namespace

bool SetDevice(bmpdither_options& o, const char* name, const char* devicesFile, int rotation, std::string& why) {
    std::vector<SDevice> rows;
    if (!ReadDevicesFile(devicesFile, rows, why)) return false;
    const SDevice* d = FindDevice(name, rows);
    if (d == nullptr)
        return why = "device=" + std::string(name == nullptr ? "" : name) + ": unknown device (--list-devices shows them)",
               false;
    // Tested before the record is copied, so a bad rotation is refused whatever the device is.
    if (rotation != -1 && !IsRotation(rotation))
        return why = "rotate=" + std::to_string(rotation) + ": " + RotationsText() + ", or -1 for none", false;
    // The device is applied to a full, zero-filled copy. A refusal leaves the caller's record as
    // it was, and fields that record lacks count as unset.
    bmpdither_options full;
    std::memset(&full, 0, sizeof full);
    std::memcpy(&full, &o, o.size < sizeof full ? o.size : sizeof full);
    if (rotation >= 0) full.rotate = rotation;
    // A 0 in `rotate` looks the same as a field left unset, so the last argument says whether a
    // rotation was given.
    const CStatus st = ApplyDevice(*d, full, rotation >= 0);
    if (!st.ok()) return why = std::string("device=") + name + ": " + st.reason, false;
    // The caller's own size goes back with the fields, and nothing is written past the end of its
    // record.
    full.size = o.size;
    std::memcpy(&o, &full, o.size < sizeof full ? o.size : sizeof full);
    return true;
}

// The file's rows take part in both the listing and the lookup. `out` is not touched when the file
// or the name is refused.
bool DevicesText(const char* devicesFile, const char* name, std::string& out, std::string& why) {
    std::vector<SDevice> rows;
    if (!ReadDevicesFile(devicesFile, rows, why)) return false;
    if (name == nullptr) {
        out = DeviceListing(rows);
        return true;
    }
    const SDevice* d = FindDevice(name, rows);
    if (d == nullptr) return why = "device=" + std::string(name) + ": unknown device (--list-devices shows them)", false;
    out = DescribeDevice(*d);
    return true;
}

}  // namespace tbd
