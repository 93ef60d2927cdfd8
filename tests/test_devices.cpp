// The device table and the devices file: every built-in row valid and producing the picture it
// describes, the file format's rules and its refusals, each naming its line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "DeviceTable.h"
#include "DevicesFile.h"

using namespace tbd;

namespace {

// These names reach the parser as a pointer and a count, so the array has no null at its end. The
// order shows in a refusal, which lists the presets from bw and gray4 on.
const char* const kPalettes[] = {"bw", "gray4", "gray16", "bwr", "bwy", "bwry", "acep7", "spectra6"};
constexpr size_t kPaletteCount = sizeof kPalettes / sizeof kPalettes[0];

// Passes data() and size(), not a C string, so a NUL byte inside the text reaches the parser and
// can be refused there. Palette names are held to kPalettes; tests that want any name accepted
// call ParseDevicesFile themselves with a null list.
bool Parse(const std::string& text, std::vector<SDevice>& out, std::string& why) {
    return ParseDevicesFile(text.data(), text.size(), kPalettes, kPaletteCount, out, why);
}

TEST(DeviceTable, EveryRowIsValidAndMakesThePictureItDescribes) {
    std::set<std::string> names;
    std::set<EDeviceKind> kindsSeen;
    std::string all;
    for (const SDevice& d : BuiltInDevices()) {
        // insert().second is false for a name already in the set, so two rows that a lookup by
        // name could not tell apart fail here.
        EXPECT_TRUE(names.insert(d.name).second) << d.name;
        EXPECT_NE(d.kind, EDeviceKind::Own) << d.name;  // each in a group of --list-devices
        kindsSeen.insert(d.kind);
        // A row says its colours in exactly one way: a count of gray levels, at least 2, with the
        // palette empty, or levels 0 with a palette named.
        EXPECT_TRUE(d.levels ? d.palette.empty() && d.levels >= 2 : !d.palette.empty()) << d.name;
        EXPECT_GT(d.dpi, 0u) << d.name;
        all += FormatDevice(d) + "\n";
        // a 4032 x 3024 photo on the device: its size as the row says, one side following the picture
        SGeometryPlan plan;
        // PlanGeometry gives null when the plan succeeds. ASSERT stops here otherwise, since the
        // checks below read the plan.
        ASSERT_EQ(PlanGeometry(4032, 3024, DeviceGeometry(d), plan), nullptr) << d.name;
        // A width of 0 is a free side, so the plan is then compared with itself and passes.
        EXPECT_EQ(plan.outputWidth, d.width ? d.width : plan.outputWidth) << d.name;
        if (d.height) EXPECT_EQ(plan.outputHeight, d.height) << d.name;
        // The photo's ratio is 0.75: a width of 384 gives a height of 288, and one of 302 would
        // give 226.5, which goes to 226.
        if (!d.height) EXPECT_EQ(plan.outputHeight, std::nearbyint(3024.0 / 4032 * d.width)) << d.name;  // halves to even
    }
    // --list-devices's lines are a devices file that gives the same rows back
    std::vector<SDevice> parsed;
    std::string why;
    ASSERT_TRUE(Parse(all, parsed, why)) << why;
    // The loop below indexes both lists with one counter, so their sizes must agree first.
    ASSERT_EQ(parsed.size(), BuiltInDevices().size());
    for (size_t i = 0; i < parsed.size(); ++i) {
        const SDevice &a = parsed[i], &b = BuiltInDevices()[i];
        // The kind is left out of the comparison because a line of the file has no column for it.
        EXPECT_TRUE(a.name == b.name && a.width == b.width && a.height == b.height && a.fit == b.fit &&
                    a.rotation == b.rotation && a.palette == b.palette && a.levels == b.levels && a.dpi == b.dpi &&
                    a.description == b.description)
            << b.name;
    }
    // The empty list of user rows leaves only the built-in table to answer.
    for (const char* expected : {"thermal-58mm", "thermal-80mm", "brother-62mm", "waveshare-2in13", "waveshare-2in9-gray4",
                                 "waveshare-4in2-bwr", "waveshare-7in5", "waveshare-7in3-acep7",
                                 "waveshare-13in3-spectra6", "inkplate-6", "inkplate-10", "m5paper", "label-4x6-203dpi",
                                 "waveshare-7in3-spectra6", "waveshare-10in3", "kindle-paperwhite-11", "trmnl",
                                 "trmnl-gray4", "reterminal-e1001", "reterminal-e1002", "inky-impression-4",
                                 "inky-impression-5in7", "inky-impression-7in3", "inky-impression-7in3-spectra6"})
        EXPECT_NE(FindDevice(expected, {}), nullptr) << expected;
    // Own is ruled out above, so six other kinds must each have a row. A new kind in the table
    // means raising this number.
    EXPECT_EQ(kindsSeen.size(), 6u);
    // a row's place is its number in the engine's `device` option: the first rows keep theirs
    const char* const kFirst[] = {"thermal-58mm", "thermal-80mm", "brother-12mm", "brother-29mm", "brother-38mm",
                                  "brother-50mm", "brother-54mm", "brother-62mm", "brother-102mm", "brother-17x54",
                                  "brother-29x90", "brother-38x90", "brother-62x29", "brother-62x100", "waveshare-2in13",
                                  "waveshare-2in13-bwr", "waveshare-2in9", "waveshare-2in9-gray4", "waveshare-2in9-bwr",
                                  "waveshare-4in2", "waveshare-4in2-gray4", "waveshare-4in2-bwr", "waveshare-7in5",
                                  "waveshare-7in5-gray4", "waveshare-7in5-bwr", "waveshare-7in3-acep7",
                                  "waveshare-13in3-spectra6", "inkplate-6", "inkplate-10", "m5paper"};
    // Inserting or moving a row among these 30 fails here; new rows go after them. at() throws if
    // the table is shorter than the list.
    for (size_t i = 0; i < sizeof kFirst / sizeof kFirst[0]; ++i) EXPECT_EQ(BuiltInDevices().at(i).name, kFirst[i]) << i;
    const SDevice* t = FindDevice("Thermal-58MM", {});
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->width == 384 && t->height == 0 && t->dpi == 203 && t->palette == "bw");
}

TEST(DevicesFile, ReadsRowsCommentsAndDescriptions) {
    // Mixes what editors leave behind: a byte order mark, CRLF and bare LF endings, an empty line,
    // a leading tab and a last line without a newline.
    const std::string text =
        "\xEF\xBB\xBF# my devices\r\n"
        "\n"
        "shelf-label  296x128 contain 0   bwr  112  price labels   # on the shelves\r\n"
        "\tKitchen-Panel 480x800 cover 90 acep7 -\n"
        "receipt-wide 576x contain 0 16 203 roll#2\n"
        "thermal-58mm x100 fill 180 bw 300 a narrower roll";
    std::vector<SDevice> rows;
    std::string why;
    ASSERT_TRUE(Parse(text, rows, why)) << why;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].name == "shelf-label" && rows[0].width == 296 && rows[0].palette == "bwr" && rows[0].dpi == 112);
    EXPECT_EQ(rows[0].description, "price labels");
    // Names are stored in lower case, and '-' in the resolution column reads as 0, for none given.
    EXPECT_TRUE(rows[1].name == "kitchen-panel" && rows[1].rotation == ERotation::Quarter && rows[1].dpi == 0 &&
                rows[1].description.empty());
    // "576x" leaves the height at 0, and a number in the colours column sets levels and leaves the
    // palette empty.
    EXPECT_TRUE(rows[2].name == "receipt-wide" && rows[2].height == 0 && rows[2].levels == 16 && rows[2].palette.empty());
    EXPECT_EQ(rows[2].description, "roll#2");  // '#' starts a comment only after a blank
    // a user's row replaces the built-in device of that name
    const SDevice* d = FindDevice("thermal-58mm", rows);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->height == 100 && d->fit == EFit::Fill && d->description == "a narrower roll");
    // The panel is 480x800 with a rotation of 90, so the picture is fitted into 800x480 and the
    // quarter turn then makes it 480x800.
    SGeometryRequest g = DeviceGeometry(*FindDevice("kitchen-panel", rows));
    EXPECT_TRUE(g.resize.width == 800 && g.resize.height == 480);  // fitted turned back, then turned
}

TEST(DevicesFile, RefusalsNameTheLineAndTheReason) {
    // Each reason is only the start of the expected message, so wording after it can change
    // without touching the case.
    struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"ok 10x10 contain 0 bw 1\nbad 10x10 contain 0 bw", "line 2: the line ends before a resolution"},
        {"-dash 10x contain 0 bw 1", "line 1: the name '-dash' is not"},
        {"a 10y10 contain 0 bw 1", "line 1: the size '10y10' is not WxH, Wx or xH"},
        {"a 50mmx30mm contain 0 bw 1", "line 1: the size '50mmx30mm' is not WxH, Wx or xH in dots"},
        {"a 10x10 stretch 0 bw 1", "line 1: the fit 'stretch' is not contain, cover, fill or none"},
        {"a 10x10 cover 45 bw 1", "line 1: the rotation '45' is not 0, 90, 180 or 270"},
        {"a 10x10 cover 0 rainbow 1", "line 1: the colours 'rainbow' are not a palette preset (bw, gray4"},
        {"a 10x10 cover 0 300 1", "line 1: the colours '300' are neither"},
        {"a 10x10 cover 0 bw 0", "line 1: the resolution '0' is not 1 to 1000000"},
        {"# x\n\na 1x1 fill 0 bw 1\nA 2x2 fill 0 bw 1", "line 4: the device 'a' is already on line 3"},
        {"a 1x1 fill 0 bw 1\n" + std::string(1100, '#'), "line 2: the line is longer than 1024 bytes"},
        {std::string("a 1x1 fill 0 bw 1\0", 18), "line 1: the line holds a NUL byte"},
    };
    for (const auto& c : cases) {
        // Starts with one row so that a refusal which cleared the list or added to it would show
        // in the size below.
        std::vector<SDevice> rows(1);
        std::string why;
        EXPECT_FALSE(Parse(c.text, rows, why)) << c.text;
        EXPECT_EQ(why.compare(0, std::strlen(c.reason), c.reason), 0) << why;
        EXPECT_EQ(rows.size(), 1u);  // left as it was
    }
    std::string many;
    // The loop includes 1000, making 1001 rows, d0 to d1000; the last is the first one over the
    // limit.
    for (int i = 0; i <= 1000; ++i) many += "d" + std::to_string(i) + " 1x1 fill 0 bw 1\n";
    std::vector<SDevice> rows;
    std::string why;
    EXPECT_FALSE(Parse(many, rows, why));
    EXPECT_EQ(why, "line 1001: more than 1000 devices");
    // One byte over the limit and nothing but empty lines, so no rule about rows can cause the
    // refusal.
    std::string huge(kMaxDevicesFileBytes + 1, '\n');
    EXPECT_FALSE(Parse(huge, rows, why));
    // without a list of presets any well-formed name passes, for the palette table to judge
    EXPECT_TRUE(ParseDevicesFile("a 1x1 fill 0 Rainbow 1", 22, nullptr, 0, rows, why)) << why;
    // The palette name is put in lower case even when there is no list to match it against.
    EXPECT_EQ(rows.at(0).palette, "rainbow");
}

// Found by fuzzing: a palette name wider than its column, and a carriage return before a tab.
TEST(DevicesFile, EveryRowPrintsAsALineThatReadsBackTheSame) {
    // The leading zero must not make the width octal, and the second description ends in a blank,
    // a carriage return and a tab, which all have to be trimmed.
    const std::string text = "m2paper 065490x cover 0 rrrrrrrrrrrrrrhegray16 234\n"
                             "shelf-label  296x1328 contain 0   bwr  112  price labels \r\t\n";
    std::vector<SDevice> rows, again;
    std::string why;
    ASSERT_TRUE(ParseDevicesFile(text.data(), text.size(), nullptr, 0, rows, why)) << why;
    std::string printed;
    for (const SDevice& d : rows) printed += FormatDevice(d) + "\n";
    ASSERT_TRUE(ParseDevicesFile(printed.data(), printed.size(), nullptr, 0, again, why)) << why;
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].palette, "rrrrrrrrrrrrrrhegray16");
    EXPECT_EQ(again[0].width, 65490u);
    EXPECT_EQ(again[1].description, "price labels");
    // Checks the first reading too: had only the second one trimmed the description, the line
    // above would still pass.
    EXPECT_EQ(rows[1].description, "price labels");
}

}  // namespace
