// Gray levels and palettes in the engine's C API: the pixel forms of bmpdither_pixels against
// each other, the colour list parser, the options' refusals, the full-range methods beside the
// module's, and two levels as black and white.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bmpdither.h"
#include "support/BmpBuilder.h"

using namespace testsupport;

namespace {

// An odd width leaves part-filled bytes at the end of packed rows: 45 pixels take 6 bytes at 1 bit
// (3 bits spare), 12 at 2 bits (6 spare) and 23 at 4 bits (4 spare).
constexpr uint32_t kW = 45, kH = 31;

// A colour picture with gradients and grain, three bytes a pixel.
Bytes Photo() {
    Bytes rgb(size_t{kW} * kH * 3);
    // A fixed seed gives the same picture on every call, so runs with different options can be
    // compared byte for byte.
    uint32_t seed = 7;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            // Unsigned arithmetic wraps modulo 2^32 by definition, so the grain is the same on
            // every platform.
            seed = seed * 1103515245u + 12345u;
            // The top five bits, 0 to 31, become a grain of -16 to 15.
            const int grain = static_cast<int>(seed >> 27) - 16;
            // Red climbs across, green down and blue along the diagonal. Each divisor is the
            // largest coordinate, so the far edge reaches 255 exactly: 44 * 255 / 44 for red.
            const int base[3] = {static_cast<int>(x * 255 / (kW - 1)), static_cast<int>(y * 255 / (kH - 1)),
                                 static_cast<int>((x + y) * 255 / (kW + kH - 2))};
            for (int c = 0; c < 3; ++c) {
                const int v = base[c] + grain;
                // Clamped before the cast: red 0 with grain -16 would otherwise wrap to 240, a
                // bright speck at the dark edge.
                rgb[(size_t{y} * kW + x) * 3 + static_cast<size_t>(c)] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    return rgb;
}

// What one call gave. The buffer is kept on a refusal too, so that a test can check that nothing
// was written to it.
struct SPixels {
    int code;
    std::string reason;
    Bytes out;
};

// Does not judge the return code, since some callers expect a refusal. The default stride is a
// byte a pixel, right for levels and indices; packed rows need their own.
SPixels Pixels(const Bytes& rgb, const bmpdither_options& o, ptrdiff_t outStride = kW) {
    SPixels r{};
    // The 0xAA fill is what LevelAndPaletteOptionsAreChecked looks for after a refusal.
    r.out.assign(static_cast<size_t>(outStride) * kH, 0xAA);
    bmpdither_error e{};
    r.code = bmpdither_pixels(rgb.data(), BMPDITHER_PIXELS_RGB24, kW, kH, kW * 3, &o, r.out.data(), outStride, &e);
    r.reason = e.reason;
    return r;
}

// Packs one-byte indices independently of the engine: leftmost pixel in the highest bits, each row
// starting on a new byte, spare bits zero. Each index must fit in the given bits, or it would
// spill over the pixel before it.
Bytes Packed(const Bytes& indices, unsigned bits) {
    const size_t rowBytes = (size_t{kW} * bits + 7) / 8;
    Bytes out(rowBytes * kH, 0);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            // At 4 bits pixel 0 is shifted by 8 - 4 - 0 = 4 and pixel 1 by 8 - 4 - 4 = 0, both in
            // byte 0. This works for depths that divide 8; at 3 bits pixel 2 would need a shift of
            // -1.
            const size_t bit = size_t{x} * bits;
            out[y * rowBytes + bit / 8] = static_cast<uint8_t>(out[y * rowBytes + bit / 8] |
                                                               indices[size_t{y} * kW + x] << (8 - bits - bit % 8));
        }
    return out;
}

// Room for 256 colours of three bytes. Only the first 3 x count bytes mean anything after parsing.
// The options point into these arrays, so a palette must outlive the calls that use it.
struct SPalette {
    uint8_t native[768], measured[768];
    unsigned count = 0;
};

// Uses EXPECT because ASSERT cannot return from a function with a value; after a failed parse the
// caller goes on with a count of 0.
SPalette Parsed(const char* colourList) {
    SPalette p;
    bmpdither_error e{};
    EXPECT_EQ(bmpdither_parse_colours(colourList, p.native, p.measured, &p.count, &e), BMPDITHER_OK) << colourList << ": " << e.reason;
    return p;
}

}  // namespace

// Each form says the same halftone: levels are the gray of each index, packed rows the indices
// at the fewest bits, for black and white, gray levels and colours alike.
TEST(EnginePalette, PixelFormsAgree) {
    const Bytes rgb = Photo();
    const SPalette acep7 = Parsed("acep7");
    // The step is 255 / (levels - 1): 85 for 4 levels, 17 for 16. The 7 colours of acep7 would fit
    // in 3 bits but are packed at 4.
    struct SCase {
        const char* what;
        unsigned levels;
        const SPalette* colours;
        unsigned bits;
        int step;  // gray of index k is k x step; 0: colours (levels are the indices)
    } cases[] = {{"black and white", 0, nullptr, 1, 255}, {"4 levels", 4, nullptr, 2, 85},
                 {"16 levels", 16, nullptr, 4, 17}, {"acep7", 0, &acep7, 4, 0}};
    for (const SCase& c : cases)
        for (int method : {BMPDITHER_METHOD_FLOYD_STEINBERG, BMPDITHER_METHOD_BAYER8, BMPDITHER_METHOD_BLUENOISE}) {
            SCOPED_TRACE(std::string(c.what) + " " + bmpdither_method_name(method));
            bmpdither_options o;
            bmpdither_options_init(&o);
            o.method = method;
            o.levels = c.levels;
            if (c.colours != nullptr) {
                o.colours = c.colours->native;
                o.measured_colours = c.colours->measured;
                o.colour_count = c.colours->count;
            }
            // One options record serves all three runs and only pixel_form changes, so a
            // difference can come from nothing but the form.
            const SPixels levels = Pixels(rgb, o);
            o.pixel_form = BMPDITHER_FORM_INDICES;
            const SPixels indices = Pixels(rgb, o);
            o.pixel_form = BMPDITHER_FORM_PACKED;
            // Packed rows are given exactly the bytes they need, rounded up: (45 * 2 + 7) / 8 = 12
            // for 4 levels.
            const SPixels packed = Pixels(rgb, o, static_cast<ptrdiff_t>((kW * c.bits + 7) / 8));
            ASSERT_EQ(levels.code, BMPDITHER_OK) << levels.reason;
            ASSERT_EQ(indices.code, BMPDITHER_OK) << indices.reason;
            ASSERT_EQ(packed.code, BMPDITHER_OK) << packed.reason;
            // With neither colours nor levels set the output is black and white, hence two
            // indices.
            const unsigned count = c.colours != nullptr ? c.colours->count : c.levels == 0 ? 2 : c.levels;
            std::vector<size_t> seen(count, 0);
            for (size_t i = 0; i < indices.out.size(); ++i) {
                // Has to stop the test here: an index past the count would write outside seen on
                // the next line.
                ASSERT_LT(indices.out[i], count);
                ++seen[indices.out[i]];
                // With 4 levels index 2 must appear as 170 in the levels form; with colours both
                // forms hold the same index.
                ASSERT_EQ(levels.out[i], c.step == 0 ? indices.out[i] : indices.out[i] * c.step) << i;
            }
            // Only black and white and 4 levels must use every index; the picture need not reach
            // all of 16 levels or all of a palette's colours.
            for (unsigned k = 0; k < count && c.colours == nullptr && c.levels <= 4; ++k)
                EXPECT_GT(seen[k], 0u) << "level " << k << " never used";
            EXPECT_EQ(packed.out, Packed(indices.out, c.bits));
            // One byte less than a row needs: at 1 bit, 5 bytes hold 40 of the 45 pixels. The form
            // is still packed from the run above.
            const SPixels cramped = Pixels(rgb, o, static_cast<ptrdiff_t>((kW * c.bits + 7) / 8 - 1));
            EXPECT_EQ(cramped.code, BMPDITHER_E_INTERNAL) << "a packed row's stride too short";
        }
}

// The method numbered 0, which 1.0's header called BMPDITHER_METHOD_BAYER8, is the module's rule
// (gray 255 keeps a black dot in every 8x8 tile); bayer8 by its own number whitens the tile.
TEST(EnginePalette, TheModuleRuleKeepsNumberZeroAndBayer8ReachesWhite) {
    // One 8x8 tile exactly, so the number of white pixels in 64 shows directly how many thresholds
    // gray 255 or 0 passes.
    const Bytes white(64 * 3, 255), black(64 * 3, 0);
    // Counts white pixels in the default form, where black and white are 0 and 255. The null error
    // pointer also checks that a caller may go without a reason.
    auto count = [](const Bytes& picture, int method) {
        bmpdither_options o;
        bmpdither_options_init(&o);
        o.method = method;
        uint8_t out[64];
        EXPECT_EQ(bmpdither_pixels(picture.data(), BMPDITHER_PIXELS_RGB24, 8, 8, 24, &o, out, 8, nullptr), BMPDITHER_OK);
        size_t n = 0;
        for (uint8_t v : out) n += v == 255;
        return n;
    };
    // Compiled callers pass the number, not the name, so reordering the method constants would
    // silently give them another halftone.
    EXPECT_EQ(BMPDITHER_METHOD_MODULE, 0);
    EXPECT_STREQ(bmpdither_method_name(0), "module");
    EXPECT_EQ(count(white, BMPDITHER_METHOD_MODULE), 63u);
    for (int m : {BMPDITHER_METHOD_BAYER8, BMPDITHER_METHOD_BAYER2, BMPDITHER_METHOD_CLUSTER8, BMPDITHER_METHOD_BLUENOISE}) {
        // White must fill the tile and black must leave it empty: a threshold of 255 or of 0
        // compared the wrong way would cost one dot at either end.
        EXPECT_EQ(count(white, m), 64u) << bmpdither_method_name(m);
        EXPECT_EQ(count(black, m), 0u) << bmpdither_method_name(m);
    }
}

// Two levels, and palettes that are the black-and-white ramp, are black and white exactly:
// the bytes of every format are those of no levels at all.
TEST(EnginePalette, TwoLevelsAreBlackAndWhite) {
    const Bytes in = Picture24(37, 21, 5);
    const SPalette bw = Parsed("bw");
    for (int format : {BMPDITHER_FORMAT_BMP, BMPDITHER_FORMAT_PNM, BMPDITHER_FORMAT_RAW, BMPDITHER_FORMAT_C})
        for (int method : {BMPDITHER_METHOD_MODULE, BMPDITHER_METHOD_ATKINSON}) {
            std::vector<Bytes> outs;
            // Variant 0 sets nothing and is the reference, 1 asks for two levels, 2 gives the
            // black-and-white palette. The module's method must accept both, though it refuses 4
            // levels in LevelAndPaletteOptionsAreChecked.
            for (int variant = 0; variant < 3; ++variant) {
                bmpdither_options o;
                bmpdither_options_init(&o);
                o.format = format;
                o.method = method;
                if (variant == 1) o.levels = 2;
                if (variant == 2) {
                    // Only the native colours are given; measured colours are optional.
                    o.colours = bw.native;
                    o.colour_count = bw.count;
                }
                void* out = nullptr;
                size_t size = 0;
                bmpdither_error e{};
                ASSERT_EQ(bmpdither_memory(in.data(), in.size(), &o, &out, &size, &e), BMPDITHER_OK) << e.reason;
                // The library allocates the result, so it is copied and then released with
                // bmpdither_free before the next variant.
                outs.emplace_back(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
                bmpdither_free(out);
            }
            EXPECT_EQ(outs[1], outs[0]) << "format " << format;
            EXPECT_EQ(outs[2], outs[0]) << "format " << format;
        }
}

TEST(EnginePalette, ColourListsAndTheirRefusals) {
    const SPalette acep7 = Parsed("acep7");
    EXPECT_EQ(acep7.count, 7u);
    // Three bytes a colour puts index 6 at byte 18. Comparing with memcmp matters because the
    // colour holds a zero byte, which would end a string comparison.
    EXPECT_EQ(std::memcmp(acep7.native + 3 * 6, "\xff\x80\x00", 3), 0) << "orange is index 6";
    EXPECT_NE(std::memcmp(acep7.measured, acep7.native, 21), 0) << "acep7 carries measured colours";
    // In a pair the measured colour stands before the equals sign and the native one after it.
    // Spaces, a missing # and capital digits are accepted.
    const SPalette pairs = Parsed(" #202020=#000000 , d8d8d0=#FFFFFF ");
    EXPECT_EQ(pairs.count, 2u);
    EXPECT_EQ(std::memcmp(pairs.native, "\0\0\0\xff\xff\xff", 6), 0);
    EXPECT_EQ(std::memcmp(pairs.measured, "\x20\x20\x20\xd8\xd8\xd0", 6), 0);
    // Walks the names until null, so a preset added to the list is tested without a change here.
    for (int p = 0; bmpdither_choice_name("colours", p) != nullptr; ++p)
        EXPECT_GE(Parsed(bmpdither_choice_name("colours", p)).count, 2u) << "every listed preset parses";
    // One colour and 256 more make 257, one over the limit. The string must outlive the table
    // below, which keeps its c_str pointer.
    const std::string tooMany = [] {
        std::string s = "#000000";
        for (int i = 0; i < 256; ++i) s += ",#010203";
        return s;
    }();
    struct SBad {
        const char* colourList;
        const char* words;
    } bad[] = {{"nonesuch", "unknown colour preset \"nonesuch\""}, {"#00000,#ffffff", "bad colour \"#00000\""},
               {"#ffffff", "at least two colours"}, {tooMany.c_str(), "more than 256 colours (257 given)"},
               {"#000000=,#ffffff", "bad native colour \"\""}, {"", "no colours given"}};
    for (const SBad& b : bad) {
        SPalette p;
        // 99 stands in for the caller's own value, to show that a refused list leaves the count
        // alone.
        p.count = 99;
        bmpdither_error e{};
        EXPECT_EQ(bmpdither_parse_colours(b.colourList, p.native, p.measured, &p.count, &e), BMPDITHER_E_BAD_OPTION) << b.colourList;
        EXPECT_NE(std::strstr(e.reason, b.words), nullptr) << e.reason;
        EXPECT_EQ(p.count, 99u) << "nothing filled on a refusal";
    }
    // Missing output arrays are reported as a caller's mistake, not as a bad option, even though
    // the list itself is valid.
    EXPECT_EQ(bmpdither_parse_colours("bw", nullptr, nullptr, nullptr, nullptr), BMPDITHER_E_INTERNAL);
}

TEST(EnginePalette, LevelAndPaletteOptionsAreChecked) {
    const Bytes rgb = Photo();
    const SPalette bwr = Parsed("bwr"), acep7 = Parsed("acep7");
    // The setters are lambdas without captures, so they convert to plain function pointers; the
    // palettes therefore arrive as arguments, bwr first and acep7 second. The 257-colour case must
    // be refused on its count alone, since native holds only 256.
    struct SCase {
        const char* words;
        void (*set)(bmpdither_options&, const SPalette&, const SPalette&);
    } cases[] = {
        {"levels=1: a whole number from 2 to 256", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.levels = 1; }},
        {"levels=257: a whole number from 2 to 256", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.levels = 257; }},
        {"2 to 256 colours", [](bmpdither_options& o, const SPalette& p, const SPalette&) { o.colours = p.native; o.colour_count = 1; }},
        {"2 to 256 colours", [](bmpdither_options& o, const SPalette& p, const SPalette&) { o.colours = p.native; o.colour_count = 257; }},
        {"without the colours", [](bmpdither_options& o, const SPalette& p, const SPalette&) { o.measured_colours = p.native; }},
        {"without the colours", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.colour_count = 3; }},
        {"not both", [](bmpdither_options& o, const SPalette& p, const SPalette&) { o.colours = p.native; o.colour_count = 3; o.levels = 4; }},
        {"match=3: choose linear, oklab or srgb", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.match = 3; }},
        {"strength", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.strength = 1.5; }},
        {"strength", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.strength = -0.5; }},
        {"strength", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.strength = std::nan(""); }},
        {"pixel_form=3: choose levels, indices or packed", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.pixel_form = 3; }},
        {"two planes", [](bmpdither_options& o, const SPalette&, const SPalette& a) { o.colours = a.native; o.colour_count = a.count; o.planes = 1; }},
        {"two planes", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.planes = 1; }},
        {"module's method", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.levels = 4; }},
        {"module's method", [](bmpdither_options& o, const SPalette&, const SPalette&) { o.strength = 0.5; }},
        {"inverting", [](bmpdither_options& o, const SPalette& p, const SPalette&) {
             // A method other than the module's is chosen so that its own refusal cannot come
             // before the one about inverting.
             o.method = BMPDITHER_METHOD_ATKINSON; o.colours = p.native; o.colour_count = 3; o.invert = 1; }},
    };
    for (const SCase& c : cases) {
        bmpdither_options o;
        bmpdither_options_init(&o);
        // Each case starts from fresh defaults, so what one sets cannot cause the refusal of the
        // next.
        c.set(o, bwr, acep7);
        const SPixels r = Pixels(rgb, o);
        EXPECT_EQ(r.code, BMPDITHER_E_BAD_OPTION) << c.words << ": " << r.reason;
        // The words matter as much as the code: where a case breaks several rules, they fix which
        // one is reported.
        EXPECT_NE(r.reason.find(c.words), std::string::npos) << r.reason;
        EXPECT_EQ(r.out, Bytes(r.out.size(), 0xAA)) << c.words << ": the output was touched";
    }
    // strength 0 asked as none: no error passed on, so a flat gray is its nearest level alone
    bmpdither_options o;
    bmpdither_options_init(&o);
    o.method = BMPDITHER_METHOD_FLOYD_STEINBERG;
    o.levels = 4;
    o.strength = BMPDITHER_STRENGTH_NONE;
    // Gray 100 lies 15 from level 85 and 70 from level 170, so with no error passed on every pixel
    // must be 85.
    const Bytes flat(size_t{kW} * kH * 3, 100);
    const SPixels none = Pixels(flat, o);
    ASSERT_EQ(none.code, BMPDITHER_OK) << none.reason;
    EXPECT_EQ(none.out, Bytes(none.out.size(), 85));
    // Zero means the default here, so a zeroed record diffuses fully and no diffusion needs a
    // constant of its own. With the error carried, other levels must appear to make up for the gap
    // between 100 and 85.
    o.strength = 0;  // the field's zero: all of the error
    const SPixels all = Pixels(flat, o);
    EXPECT_NE(all.out, none.out);
}

// The depths a palette is written at, as the format table gives them.
TEST(EnginePalette, TheTableGivesThePaletteDepths) {
    // Bit n of a mask stands for n bits a pixel: BMP's 1, 4 and 8 give 2 + 16 + 256 = 274. A mask
    // of 0 means no palette can be written.
    struct SWant {
        int format;
        unsigned depths;
    } want[] = {{BMPDITHER_FORMAT_BMP, 1u << 1 | 1u << 4 | 1u << 8}, {BMPDITHER_FORMAT_PNM, 1u << 8},
                {BMPDITHER_FORMAT_RAW, 1u << 1 | 1u << 2 | 1u << 4 | 1u << 8}, {BMPDITHER_FORMAT_JPEG, 0}};
    for (const SWant& w : want) {
        bmpdither_format f;
        ASSERT_EQ(bmpdither_format_info(w.format, &f), BMPDITHER_OK);
        EXPECT_EQ(f.palette_depths, w.depths) << f.name;
    }
    // a record of the size before palette_depths gets its own fields only
    struct SOlder {
        // These members must follow the order and types of the public record's front, because the
        // call fills this memory through a cast pointer.
        int id;
        const char *key, *name, *aliases, *extensions, *outputExtensions, *description;
        int canRead, canWrite;
        unsigned depths;
        int defaultDepth, keptAs;
        unsigned guard;
    } older;
    // The guard sits just past the size passed to the call, so a write beyond that size changes
    // it.
    older.guard = 0x5A5A5A5Au;
    ASSERT_EQ(bmpdither_format_info_sized(BMPDITHER_FORMAT_BMP, reinterpret_cast<bmpdither_format*>(&older),
                                          offsetof(SOlder, guard)),
              BMPDITHER_OK);
    EXPECT_EQ(older.guard, 0x5A5A5A5Au);
    // The older field keeps its own answer, 1 and 8 bits; the 4 bits that palettes add show only
    // in palette_depths.
    EXPECT_EQ(older.depths, 1u << 1 | 1u << 8);
}

namespace {

// A w x h picture of rows of RGB bytes (top first) as a 24-bit BMP, stored bottom-up or top-down.
Bytes BmpOfRgb(const Bytes& rgb, uint32_t w, uint32_t h, bool topDown) {
    Bytes bgr(rgb.size());
    for (uint32_t y = 0; y < h; ++y) {
        // Bottom-up files store the last row first: of 31 rows, the top one goes to stored row 30.
        const uint32_t stored = topDown ? y : h - 1 - y;
        // BMP keeps blue first, so byte c of a pixel comes from byte 2 - c of the RGB one.
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                bgr[(size_t{stored} * w + x) * 3 + static_cast<size_t>(c)] = rgb[(size_t{y} * w + x) * 3 + 2 - static_cast<size_t>(c)];
    }
    BmpParts p;
    p.width = static_cast<int32_t>(w);
    // A negative height is how a BMP declares that its rows run from the top.
    p.height = topDown ? -static_cast<int32_t>(h) : static_cast<int32_t>(h);
    // BMP rows fill a multiple of four bytes, so 45 pixels of 135 bytes are padded to 136.
    p.pixelData = PadRows(bgr, size_t{w} * 3, h);
    return BuildBmp(p);
}

// Rows run from the top without padding, so rgb must hold exactly w * h * 3 bytes. At checks no
// bounds, and its pointer lasts only until rgb is resized.
struct SRgbPicture {
    Bytes rgb;
    uint32_t w, h;
    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(size_t{y} * w + x) * 3]; }
};

// The picture each stage makes, made here by hand: what the stages must give the halftone.
SRgbPicture Cropped(const SRgbPicture& p, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    // The window must lie inside the picture, as whole rows are copied unchecked; here 5 + 30 is
    // within 45 and 3 + 20 within 31.
    SRgbPicture out{Bytes(size_t{w} * h * 3), w, h};
    for (uint32_t y = 0; y < h; ++y) std::memcpy(&out.rgb[size_t{y} * w * 3], p.At(x0, y0 + y), size_t{w} * 3);
    return out;
}
// Width and height swap, and column y read from the bottom up becomes row y. The source's top left
// pixel lands at x = p.h - 1 in row 0, the top right corner. Applied twice it makes a half turn.
SRgbPicture TurnedClockwise(const SRgbPicture& p) {
    SRgbPicture out{Bytes(p.rgb.size()), p.h, p.w};
    for (uint32_t y = 0; y < out.h; ++y)
        for (uint32_t x = 0; x < out.w; ++x) std::memcpy(&out.rgb[(size_t{y} * out.w + x) * 3], p.At(y, p.h - 1 - x), 3);
    return out;
}
// Fills the whole canvas, then copies the picture over it. The canvas must be at least the
// picture's size, or the unsigned margins would wrap around.
SRgbPicture Padded(const SRgbPicture& p, uint32_t w, uint32_t h, const uint8_t colour[3]) {
    SRgbPicture out{Bytes(size_t{w} * h * 3), w, h};
    for (size_t i = 0; i < out.rgb.size(); ++i) out.rgb[i] = colour[i % 3];
    const uint32_t x0 = (w - p.w) / 2, y0 = (h - p.h) / 2;  // centred
    for (uint32_t y = 0; y < p.h; ++y) std::memcpy(&out.rgb[(size_t{y0 + y} * w + x0) * 3], p.At(0, y), size_t{p.w} * 3);
    return out;
}

}  // namespace

// With a palette of colours the picture stages work on its red, green and blue: a crop, quarter
// turns and padding in a colour give the indices of the picture cut, turned and padded by hand,
// for either row order of the input and for diffusion and ordered dither.
TEST(EnginePalette, TheStagesMoveColourRows) {
    const SRgbPicture photo{Photo(), kW, kH};
    const SPalette bwr = Parsed("bwr"), acep7 = Parsed("acep7");
    const uint8_t red[3] = {255, 0, 0};
    // The expected pictures crop first and turn afterwards, which fixes that crop coordinates
    // refer to the picture before rotation.
    struct SCase {
        const char* what;
        const SPalette* palette;
        void (*set)(bmpdither_options&);
        SRgbPicture expect;
    } cases[] = {
        {"crop and a half turn", &acep7, [](bmpdither_options& o) {
             o.crop_x = 5, o.crop_y = 3, o.crop_width = 30, o.crop_height = 20, o.rotate = 180;
         },
         TurnedClockwise(TurnedClockwise(Cropped(photo, 5, 3, 30, 20)))},
        {"a quarter turn", &acep7, [](bmpdither_options& o) { o.rotate = 90; }, TurnedClockwise(photo)},
        {"padded in red", &bwr, [](bmpdither_options& o) {
             // No fitting keeps the picture at 45 x 31, so the extra 20 columns and 6 rows become
             // margins of 10 and 3 on each side.
             o.resize_width = kW + 20, o.resize_height = kH + 6, o.fit = BMPDITHER_FIT_NONE;
             o.pad = BMPDITHER_PAD_RGB(255, 0, 0);
         },
         Padded(photo, kW + 20, kH + 6, red)},
    };
    for (const SCase& c : cases)
        for (int method : {BMPDITHER_METHOD_FLOYD_STEINBERG, BMPDITHER_METHOD_BAYER8})
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + " " + bmpdither_method_name(method) + (topDown ? " top-down" : " bottom-up"));
                bmpdither_options o;
                bmpdither_options_init(&o);
                o.method = method;
                o.colours = c.palette->native;
                o.measured_colours = c.palette->measured;
                o.colour_count = c.palette->count;
                o.pixel_form = BMPDITHER_FORM_INDICES;
                Bytes want(size_t{c.expect.w} * c.expect.h);
                bmpdither_error e{};
                // The reference must be made before c.set adds the stages, while the options ask
                // for halftoning alone. It equals the staged result only if the halftone runs
                // after the stages and starts at the final picture's corner.
                ASSERT_EQ(bmpdither_pixels(c.expect.rgb.data(), BMPDITHER_PIXELS_RGB24, c.expect.w, c.expect.h,
                                           c.expect.w * 3, &o, want.data(), c.expect.w, &e),
                          BMPDITHER_OK)
                    << e.reason;
                c.set(o);
                // Raw output at 8 bits is one index a byte with no header or row padding, so it
                // compares directly with the reference, size included.
                o.format = BMPDITHER_FORMAT_RAW;
                o.depth = 8;
                const Bytes in = BmpOfRgb(photo.rgb, kW, kH, topDown);
                void* out = nullptr;
                size_t size = 0;
                ASSERT_EQ(bmpdither_memory(in.data(), in.size(), &o, &out, &size, &e), BMPDITHER_OK) << e.reason;
                const Bytes got(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
                bmpdither_free(out);
                EXPECT_EQ(got, want);
            }
    // the padding is the palette's red where nothing of the picture is
    bmpdither_options o;
    bmpdither_options_init(&o);
    o.method = BMPDITHER_METHOD_FLOYD_STEINBERG;
    o.colours = bwr.native;
    o.colour_count = bwr.count;
    // Only the width grows, so the picture fills columns 10 to 54 of 65 and the padding lies left
    // and right.
    o.resize_width = kW + 20, o.resize_height = kH, o.fit = BMPDITHER_FIT_NONE, o.pad = BMPDITHER_PAD_RGB(255, 0, 0);
    o.format = BMPDITHER_FORMAT_RAW;
    o.depth = 8;
    const Bytes in = BmpOfRgb(photo.rgb, kW, kH, false);
    void* out = nullptr;
    size_t size = 0;
    bmpdither_error e{};
    ASSERT_EQ(bmpdither_memory(in.data(), in.size(), &o, &out, &size, &e), BMPDITHER_OK) << e.reason;
    // Checked before the loop below, which indexes the buffer by this size.
    ASSERT_EQ(size, size_t{kW + 20} * kH);
    // Columns 9 and 55 touch the picture, where error diffused out of it would show first; 0 and
    // 64 are the outer edges. Index 2 is red in bwr.
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x : {0u, 9u, kW + 10, kW + 19}) EXPECT_EQ(static_cast<uint8_t*>(out)[y * (kW + 20) + x], 2) << x << "," << y;
    bmpdither_free(out);
}
