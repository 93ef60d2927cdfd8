// The options by name (bmpdither_option_info, bmpdither_options_set): the table's rows are
// checked against the record they describe, and the setter's answers against the tool's
// spellings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bmpdither.h"

namespace {

// Collects the table by asking for index 0, 1, 2 and so on until the call stops answering OK. The
// length therefore comes from the rows themselves, which lets the first test compare it with
// bmpdither_option_count().
std::vector<bmpdither_option> Rows() {
    std::vector<bmpdither_option> rows;
    bmpdither_option o;
    for (int i = 0; bmpdither_option_info(i, &o) == BMPDITHER_OK; ++i) rows.push_back(o);
    return rows;
}

// Reduces a name to what is left without hyphens, underscores and ASCII capitals. "max-pixels",
// "max_pixels" and "maxPixels" all become "maxpixels", so two rows that differ only in such
// spelling count as one name.
std::string Folded(const char* name) {
    std::string s;
    for (const char* p = name; *p; ++p)
        if (*p != '-' && *p != '_') s += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    return s;
}

// Seventeen significant digits are enough for any double to read back as the same value, and whole
// numbers of ordinary size come out plain: 1048576 gives "1048576", with no point or exponent.
std::string Text(double v) {
    char t[40];
    std::snprintf(t, sizeof t, "%.17g", v);
    return t;
}

// The starting record for nearly all the tests here. They compare whole records with memcmp, so
// each byte matters, the size field and any padding included.
bmpdither_options Zero() {
    bmpdither_options o;
    bmpdither_options_init(&o);
    return o;
}

TEST(OptionTable, RowsAreWholeAndTheirNamesAndLettersOne) {
    const std::vector<bmpdither_option> rows = Rows();
    ASSERT_EQ(static_cast<int>(rows.size()), bmpdither_option_count());
    std::set<std::string> names;
    std::set<int> letters;
    for (const bmpdither_option& o : rows) {
        SCOPED_TRACE(o.name);
        // insert() reports false in .second when the folded name is already in the set, so the
        // second of two clashing rows is the one that fails.
        EXPECT_TRUE(names.insert(Folded(o.name)).second);
        // A short_name of 0 means the row has no letter. Many rows may share that, so only real
        // letters go into the set.
        if (o.short_name != 0) EXPECT_TRUE(letters.insert(o.short_name).second);
        EXPECT_GE(o.kind, BMPDITHER_OPTION_FLAG);
        EXPECT_LE(o.kind, BMPDITHER_OPTION_COLOURS);
        // Later tests read the first character of record_default and recommended without a null
        // check, so "no value" has to be an empty string and not a null pointer.
        EXPECT_TRUE(o.help != nullptr && std::strlen(o.help) > 10 && o.field != nullptr && o.record_default != nullptr &&
                    o.recommended != nullptr && o.value_name != nullptr);
        if (o.kind == BMPDITHER_OPTION_CHOICE) EXPECT_NE(bmpdither_choice_name(o.choices, 0), nullptr);
        // a row's field answers to its name as the packages spell it
        bmpdither_options r = Zero();
        bmpdither_error e{};
        // Picks a value the row itself calls valid: the implied one if there is one, otherwise a
        // recommended one that is not empty. A row with neither has nothing to try and is passed
        // over.
        const char* sample = o.implied != nullptr ? o.implied : *o.recommended != '\0' ? o.recommended : nullptr;
        if (sample != nullptr) EXPECT_EQ(bmpdither_options_set(&r, o.field, sample, &e), BMPDITHER_OK) << e.reason;
    }
    bmpdither_option past;
    // Valid indexes run from 0 to count - 1, so the count itself and -1 are the nearest misses on
    // either side.
    EXPECT_EQ(bmpdither_option_info(bmpdither_option_count(), &past), BMPDITHER_E_BAD_OPTION);
    EXPECT_EQ(bmpdither_option_info(-1, &past), BMPDITHER_E_BAD_OPTION);
}

// The record's default of each row, set by name, is the record as init leaves it (all zero):
// the table says what the module does. Numbers whose zero stands for another value (a gamma
// of 0 is 1) are the engine's to equate.
TEST(OptionTable, RecordDefaultsAreTheZeroRecord) {
    const bmpdither_options zero = Zero();
    for (const bmpdither_option& o : Rows()) {
        // An empty default has nothing to set, and real numbers are left out because their zero
        // may stand for another value, which would make the bytes differ.
        if (*o.record_default == '\0' || o.kind == BMPDITHER_OPTION_REAL) continue;
        SCOPED_TRACE(o.name);
        bmpdither_options r = Zero();
        bmpdither_error e{};
        ASSERT_EQ(bmpdither_options_set(&r, o.name, o.record_default, &e), BMPDITHER_OK) << e.reason;
        // Compares the whole record, so a setter that also touched some other field would fail
        // here as well.
        EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
    }
}

TEST(OptionTable, RecommendedDefaultsAreTheToolsAndTheRestZero) {
    bmpdither_options r;
    bmpdither_options_recommended(&r);
    EXPECT_EQ(r.size, sizeof r);
    EXPECT_EQ(r.method, BMPDITHER_METHOD_FLOYD_STEINBERG);
    EXPECT_EQ(r.gray, BMPDITHER_GRAY_LINEAR);
    EXPECT_EQ(r.palette, BMPDITHER_PALETTE_COLOUR);
    EXPECT_EQ(r.gravity, BMPDITHER_GRAVITY_ATTENTION);  // where a cover fit cuts
    // Clearing the four fields checked above leaves a record that must equal a freshly initialised
    // one. A recommended value added to another field fails the comparison below until it is
    // checked and cleared here too. The size stays, since the initialised record carries the same
    // one.
    r.method = r.gray = r.palette = r.gravity = 0;
    const bmpdither_options zero = Zero();
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
}

// Each number's range, from the table: its ends taken, just past them refused, and a refusal
// leaves the record as it was.
TEST(OptionTable, NumbersTakeTheirRangeAndNothingPastIt) {
    for (const bmpdither_option& o : Rows()) {
        if (o.kind != BMPDITHER_OPTION_WHOLE && o.kind != BMPDITHER_OPTION_REAL) continue;
        SCOPED_TRACE(o.name);
        std::vector<std::string> good, bad;
        // A row with a values string takes only the numbers listed there, separated by single
        // spaces, and its min and max are not used here. From "1 2 4 8" the loop cuts "1", "2",
        // "4" and "8".
        if (*o.values != '\0') {
            for (const char* p = o.values; *p;) {
                const size_t n = std::strcspn(p, " ");
                good.emplace_back(p, n);
                // Steps over the separating space only when there is one. After the last number
                // p[n] is the terminator, so p stops on it and the loop ends instead of running
                // past the string.
                p += n + (p[n] == ' ');
            }
            // These must be missing from every list in the table. A row that listed 3, for
            // example, would need other refusals here.
            bad = {"3", "-1", "271"};
        } else if (o.kind == BMPDITHER_OPTION_WHOLE) {
            good = {Text(o.min)};
            // A double cannot hold 18446744073709551615: it rounds to 2^64, and adding 1 changes
            // nothing. Maximums of that size are therefore not tried here; the spellings test sets
            // that number exactly. For a maximum of 256, "256" is good and "257" bad.
            if (o.max < 1e19) good.push_back(Text(o.max)), bad.push_back(Text(o.max + 1));
            // With a minimum of 2 this adds "1". A minimum of 0 adds nothing below the range.
            if (o.min > 0) bad.push_back(Text(o.min - 1));
            bad.push_back("1.5");
        } else {
            // The distance past an end is a millionth of the minimum, but at least 1e-6 so that a
            // minimum of 0 still gives a step. For a range of 0.01 to 100 the refused values are
            // about 0.009999 and 100.000001.
            const double step = std::max(1e-6, std::fabs(o.min) * 1e-6);
            good = {Text(o.min), Text(o.max), Text((o.min + o.max) / 2)};
            bad = {Text(o.min - step), Text(o.max + step), "nan", "inf", ""};
        }
        bad.push_back("ten");
        for (const std::string& v : good) {
            bmpdither_options r = Zero();
            bmpdither_error e{};
            EXPECT_EQ(bmpdither_options_set(&r, o.name, v.c_str(), &e), BMPDITHER_OK) << v << ": " << e.reason;
        }
        for (const std::string& v : bad) {
            // Each value gets a fresh record, so the comparison with the copy shows what this one
            // refusal did.
            bmpdither_options r = Zero();
            const bmpdither_options before = r;
            bmpdither_error e{};
            EXPECT_EQ(bmpdither_options_set(&r, o.name, v.c_str(), &e), BMPDITHER_E_BAD_OPTION) << v;
            // rfind with position 0 matches only at the start, so the reason has to open with the
            // name and the value as given, such as "feed=256: ". An empty value gives the name,
            // "=" and ": ".
            EXPECT_EQ(std::string(e.reason).rfind(std::string(o.name) + "=" + v + ": ", 0), 0u) << e.reason;
            EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << v;
        }
    }
}

TEST(OptionTable, SpellingsSetTheFieldsTheToolWould) {
    // One record takes all the settings in turn, so each check reads the field that was set just
    // before it.
    bmpdither_options r = Zero();
    bmpdither_error e{};
    // A null value stands for an option given by name alone. The message prints "(none)" for it,
    // because a null pointer must not be streamed as a string.
    auto set = [&](const char* name, const char* value) {
        const int rc = bmpdither_options_set(&r, name, value, &e);
        EXPECT_EQ(rc, BMPDITHER_OK) << name << "=" << (value ? value : "(none)") << ": " << e.reason;
    };
    set("Method", "Atkinson");
    EXPECT_EQ(r.method, BMPDITHER_METHOD_ATKINSON);
    set("format", "Pbm");
    EXPECT_EQ(r.format, BMPDITHER_FORMAT_PNM);
    if (bmpdither_can_write(BMPDITHER_FORMAT_TIFF)) {  // builds without libtiff refuse it by name
        set("format", "TIF");
        EXPECT_EQ(r.format, BMPDITHER_FORMAT_TIFF);
    }
    set("pixelForm", "index");
    EXPECT_EQ(r.pixel_form, BMPDITHER_FORM_INDICES);
    set("pad", "#fff");
    // White is stored as 0, the value a cleared record already has, while other colours go through
    // BMPDITHER_PAD_RGB.
    EXPECT_EQ(r.pad, 0u);
    set("pad", "#102030");
    EXPECT_EQ(r.pad, BMPDITHER_PAD_RGB(0x10, 0x20, 0x30));
    set("crop", "10x20+3+4");
    EXPECT_TRUE(r.crop_width == 10 && r.crop_height == 20 && r.crop_x == 3 && r.crop_y == 4);
    set("resize", "x480");
    // "x480" gives only the height, and the missing width is stored as 0.
    EXPECT_TRUE(r.resize_width == 0 && r.resize_height == 480);
    set("sharpen", nullptr);
    // The name alone sets 1.0, and the same form sets invert to 1 below.
    EXPECT_EQ(r.sharpen, 1.0);
    set("invert", nullptr);
    set("SERPENTINE", "yes");
    EXPECT_TRUE(r.invert == 1 && r.serpentine == 1);
    set("strength", "0");
    EXPECT_EQ(r.strength, BMPDITHER_STRENGTH_NONE);
    set("dot_gain", "12.5");
    EXPECT_EQ(r.dot_gain, 12.5);
    set("max-pixels", "18446744073709551615");
    // The largest 64-bit value has to arrive exactly. Read by way of a double it would round to
    // 2^64, which does not fit the field.
    EXPECT_EQ(r.max_pixels, UINT64_MAX);
    set("device", "none");
    EXPECT_EQ(r.device, 0);
    // one copy of each palette, which the record points at
    set("colours", "BWR");
    // Keeps the pointer and not the colours: the list set next spells out the same black, white
    // and red, and must lead the record to the very same copy.
    const uint8_t* first = r.colours;
    set("colors", "#000000,#ffffff,#ff0000");
    EXPECT_EQ(r.colours, first);
    ASSERT_EQ(r.colour_count, 3u);
    // The literal holds zero bytes, so all nine are compared by length. They are three red, green
    // and blue triples: black, white, red.
    EXPECT_EQ(std::memcmp(r.colours, "\x00\x00\x00\xff\xff\xff\xff\x00\x00", 9), 0);
    EXPECT_NE(r.measured_colours, nullptr);
}

TEST(OptionTable, RefusalsNameTheOptionAndWhatItTakes) {
    struct SCase {
        const char* name;
        const char* value;
        // Text that must appear somewhere in the reason. Several entries stop partway through a
        // list of choices, so choices added after that point do not disturb them.
        const char* words;
    };
    const SCase cases[] = {
        {"metod", "atkinson", "unknown option 'metod'"},
        {"method", "floyd", "method=floyd: choose module, bayer2"},
        {"format", "jpeg", "format=jpeg: cannot write JPEG files; choose auto, bmp"},
        {"depth", "3", "depth=3: 1, 2, 4 or 8"},
        {"levels", "1", "levels=1: a whole number from 2 to 256"},
        {"gamma", "0", "gamma=0: a number from 0.01 to 100"},
        {"pad", "White-ish", "pad=White-ish: a colour is white, black, #rrggbb or #rgb"},
        {"resize", "0x0", "resize=0x0: "},
        // the limits the parsers write from their constants
        {"resize", "2000000x", "the width is not a number of pixels from 1 to 1048576 or a length"},
        {"crop", "1x1+2000000+0", "the crop's left offset is not a number of pixels from 0 to 1048576"},
        {"rotate", "45", "rotate=45: 0, 90, 180 or 270"},
        {"feed", "256", "feed=256: a whole number from 0 to 255"},
        {"colors", "acep8", "colors=acep8: unknown colour preset \"acep8\""},
        {"invert", "2", "invert=2: true or false"},
        {"device", "nonesuch", "device=nonesuch: unknown device"},
        {"method", nullptr, "method: a value is needed: choose module"},
    };
    for (const SCase& c : cases) {
        bmpdither_options r = Zero();
        bmpdither_error e{};
        EXPECT_EQ(bmpdither_options_set(&r, c.name, c.value, &e), BMPDITHER_E_BAD_OPTION) << c.name;
        EXPECT_EQ(e.code, BMPDITHER_E_BAD_OPTION);
        EXPECT_NE(std::strstr(e.reason, c.words), nullptr) << e.reason;
    }
}

// A caller built against 1.0 has no room for later fields: they are refused, not written past
// its record.
TEST(OptionTable, AnOlderRecordTakesOnlyItsOwnFields) {
    // The guard is as large as the record itself, so even a write of a whole second record past
    // the end would still land in checked memory.
    struct SPadded {
        bmpdither_options o;
        unsigned char guard[sizeof(bmpdither_options)];
    } block;
    std::memset(&block, 0xA5, sizeof block);
    // Everything before the reserved member counts as the older record. That makes its offset the
    // size such a caller passes, and dpi has to lie beyond it to be refused below.
    const size_t size10 = offsetof(bmpdither_options, reserved);
    bmpdither_options_init_sized(&block.o, size10);
    bmpdither_error e{};
    EXPECT_EQ(bmpdither_options_set(&block.o, "method", "atkinson", &e), BMPDITHER_OK);
    EXPECT_EQ(bmpdither_options_set(&block.o, "dpi", "300", &e), BMPDITHER_E_BAD_OPTION);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&block.o);
    // Starts at the first byte past the older record and runs through the rest of the full record
    // and the guard. Any byte that is no longer 0xA5 was written by one of the three calls above.
    for (size_t i = size10; i < sizeof block; ++i) ASSERT_EQ(bytes[i], 0xA5) << i;
}

TEST(OptionTable, DevicesFromAFileApplyUnderTheOptionsGivenBesideThem) {
    const std::string path = ::testing::TempDir() + "bmpdither-devices.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The columns are name, size, fit, rotation, colours and resolution, followed by free text.
    std::fputs("shelf-label 296x128 contain 90 bwr 112 price labels\n", f);
    std::fclose(f);
    bmpdither_options r = Zero();
    bmpdither_error e{};
    // The -1 leaves the rotation to the file. Its 90 degrees swap the sides, so 296x128 becomes a
    // resize to 128x296. The name is found whatever its capitals.
    ASSERT_EQ(bmpdither_options_set_device(&r, "Shelf-Label", path.c_str(), -1, &e), BMPDITHER_OK) << e.reason;
    EXPECT_TRUE(r.resize_width == 128 && r.resize_height == 296 && r.rotate == 90 && r.dpi == 112 && r.colour_count == 3);
    r = Zero();
    // A resolution already in the record wins over the file's 112. The rotation of 0 passed below
    // likewise overrides the file's 90, so the sides stay 296x128.
    r.dpi = 300;
    ASSERT_EQ(bmpdither_options_set_device(&r, "shelf-label", path.c_str(), 0, &e), BMPDITHER_OK) << e.reason;
    EXPECT_TRUE(r.resize_width == 296 && r.resize_height == 128 && r.rotate == 0 && r.dpi == 300);
    EXPECT_EQ(bmpdither_options_set_device(&r, "nonesuch", path.c_str(), -1, &e), BMPDITHER_E_BAD_OPTION);
    char* text = nullptr;
    ASSERT_EQ(bmpdither_devices_text(path.c_str(), nullptr, &text, &e), BMPDITHER_OK);
    // The newline before the name ties the match to the start of a line. The text belongs to the
    // caller, who gives it back with bmpdither_free.
    EXPECT_NE(std::strstr(text, "\nshelf-label "), nullptr);
    bmpdither_free(text);
    EXPECT_EQ(bmpdither_devices_text("/nonexistent/devices", nullptr, &text, &e), BMPDITHER_E_BAD_OPTION);
    EXPECT_NE(std::strstr(e.reason, "devices-file=/nonexistent/devices: cannot open"), nullptr) << e.reason;
    std::remove(path.c_str());
}

// A devices file's DPI column takes what the dpi option takes, its ends and no further.
TEST(OptionTable, ADevicesFilesResolutionsAreTheDpiOptions) {
    bmpdither_option dpi{};
    // Ends either on the dpi row or when the rows run out; the assertion that follows tells the
    // two apart.
    for (int i = 0; bmpdither_option_info(i, &dpi) == BMPDITHER_OK && std::strcmp(dpi.name, "dpi") != 0;) ++i;
    ASSERT_STREQ(dpi.name, "dpi");
    const std::string path = ::testing::TempDir() + "bmpdither-dpi-devices.txt";
    const struct {
        double dpi;
        bool taken;
    } cases[] = {{dpi.min, true}, {dpi.max, true}, {dpi.min - 1, false}, {dpi.max + 1, false}};
    for (const auto& c : cases) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "panel 10x10 contain 0 bw %.0f\n", c.dpi);
        std::fclose(f);
        bmpdither_options r = Zero();
        bmpdither_error e{};
        EXPECT_EQ(bmpdither_options_set_device(&r, "panel", path.c_str(), -1, &e) == BMPDITHER_OK, c.taken)
            << c.dpi << ": " << e.reason;
        if (c.taken) EXPECT_EQ(r.dpi, static_cast<unsigned>(c.dpi));
        else EXPECT_NE(std::strstr(e.reason, "line 1: the resolution"), nullptr) << e.reason;
    }
    std::remove(path.c_str());
}

// What a front end groups and labels its controls by: every row in a group, the page's controls
// among the options the WebAssembly build has; a caller of the size before these fields gets
// nothing written past its record.
TEST(OptionTable, RowsSayTheirGroupAndTheirControl) {
    std::set<std::string> groups;
    int controls = 0;
    for (const bmpdither_option& o : Rows()) {
        SCOPED_TRACE(o.name);
        ASSERT_TRUE(o.group != nullptr && o.label != nullptr);
        EXPECT_NE(*o.group, '\0');
        groups.insert(o.group);
        if (o.control != 0) {
            ++controls;
            // A row shown as a control must not have the WebAssembly bit among the front ends that
            // lack it.
            EXPECT_EQ(o.lacking & BMPDITHER_FRONT_WASM, 0u);
        }
        // a label is words, as the name is not always
        for (const char* p = o.label; *p; ++p) EXPECT_TRUE(*p != '_' && !(*p >= 'A' && *p <= 'Z' && p[1] >= 'a')) << o.label;
    }
    EXPECT_GE(groups.size(), 3u);
    // Some rows have a control and some do not, so a field filled with one constant for every row
    // would fail one of these two checks.
    EXPECT_GT(controls, 0);
    EXPECT_LT(controls, bmpdither_option_count());
    struct {
        bmpdither_option o;
        unsigned char guard[16];
    } block;
    std::memset(&block, 0xA5, sizeof block);
    // The offset of group is the size of the record before the new fields, and so the size an
    // older caller would pass.
    const size_t before = offsetof(bmpdither_option, group);
    ASSERT_EQ(bmpdither_option_info_sized(0, &block.o, before), BMPDITHER_OK);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&block);
    // Covers group, the members after it and the guard. The name check below then shows that the
    // older part was filled in.
    for (size_t i = before; i < sizeof block; ++i) ASSERT_EQ(bytes[i], 0xA5) << i;
    EXPECT_STREQ(block.o.name, Rows()[0].name);
}

}  // namespace
