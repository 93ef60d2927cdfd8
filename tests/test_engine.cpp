// The engine's C API from a caller's side: its defaults against the module over the BMP
// suite, options of older callers, memory and raw pixel calls, and failures with their codes,
// subjects and reasons.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TarvoskBMPDithering.h"
#include "bmpdither.h"
#include "support/BmpBuilder.h"
#include "support/TempDir.h"

using namespace testsupport;

namespace {

struct SMemoryResult {
    int code;
    bmpdither_error error;
    Bytes output;
};

SMemoryResult InMemory(const Bytes& in, const bmpdither_options* options = nullptr) {
    SMemoryResult r{};
    void* out = reinterpret_cast<void*>(1);
    size_t size = 1;
    r.code = bmpdither_memory(in.data(), in.size(), options, &out, &size, &r.error);
    if (out != nullptr) {
        r.output.assign(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
        bmpdither_free(out);
    } else {
        EXPECT_EQ(size, 0u);
    }
    return r;
}

std::vector<std::string> SuiteFiles() {
    std::vector<std::string> files;
    for (const char* sub : {"g", "q", "b"}) {
        const std::string dir = std::string(TBD_BMPSUITE_DIR) + "/" + sub;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) files.push_back(dir + "/" + name);
            }
            closedir(d);
        }
    }
    return files;
}

}  // namespace

// With default options the engine is the module: the same code and the same bytes for every
// file of the suite, good, questionable and bad.
TEST(Engine, DefaultsAreTheModuleOverTheSuite) {
    const std::vector<std::string> files = SuiteFiles();
    if (files.empty()) GTEST_SKIP() << "no BMP suite at " << TBD_BMPSUITE_DIR;
    TempDir dir;
    size_t written = 0;
    for (const std::string& file : files) {
        const std::string moduleOut = dir / "module.bmp", engineOut = dir / "engine.bmp";
        std::remove(moduleOut.c_str());
        std::remove(engineOut.c_str());
        const int32_t moduleCode = BMPDitherDLL(U16(file).c_str(), U16(moduleOut).c_str());
        bmpdither_error error{};
        const int fileCode = bmpdither_file(file.c_str(), engineOut.c_str(), nullptr, &error);
        const SMemoryResult memory = InMemory(ReadFile(file));
        ASSERT_EQ(fileCode, moduleCode) << file << ": " << error.reason;
        ASSERT_EQ(memory.code, moduleCode) << file;
        if (moduleCode == BMPDITHER_OK) {
            ++written;
            const Bytes want = ReadFile(moduleOut);
            ASSERT_EQ(ReadFile(engineOut), want) << file;
            ASSERT_EQ(memory.output, want) << file;
            EXPECT_STREQ(error.reason, "");
        } else {
            EXPECT_NE(error.reason[0], '\0') << file;
            EXPECT_EQ(error.subject, BMPDITHER_SUBJECT_INPUT) << file;
        }
    }
    EXPECT_GT(written, 50u);
}

// The record as the 1.0 header declared it: what programs built against 1.0 pass.
struct SOptions10 {
    size_t size;
    uint64_t max_pixels;
    int method, gray, palette, invert, serpentine, depth, format, background;
    unsigned threads;
};

constexpr uint8_t kGuard = 0xA5;

// A caller's record of `size` bytes followed by guard bytes, which are garbage as options: a
// method, a rule or a background of 0xA5A5A5A5 is refused, so a field read past the record's
// size shows.
struct SGuardedRecord {
    explicit SGuardedRecord(size_t n) : size(n), bytes(n + 64, kGuard) {}
    bmpdither_options* Get() { return reinterpret_cast<bmpdither_options*>(bytes.data()); }
    bool GuardsIntact() const {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
    size_t size;
    std::vector<uint8_t> bytes;
};

// Records shorter than the library's, ending after each of its fields in turn (the shortest
// that holds max_pixels, 1.0's, the library's own less one field): initialised and used without
// a byte past their size written or read.
TEST(Engine, ShorterRecordsAreInitialisedAndReadWithinTheirSize) {
    const Bytes in = Picture24(29, 13, 3);
    const SMemoryResult plain = InMemory(in);
    bmpdither_options full;
    bmpdither_options_init(&full);
    full.method = BMPDITHER_METHOD_ATKINSON;
    const SMemoryResult atkinson = InMemory(in, &full);
    ASSERT_EQ(plain.code, BMPDITHER_OK);
    ASSERT_EQ(atkinson.code, BMPDITHER_OK);
    ASSERT_NE(atkinson.output, plain.output);

    const size_t ends[] = {
        offsetof(bmpdither_options, max_pixels) + sizeof(uint64_t), offsetof(bmpdither_options, method) + sizeof(int),
        offsetof(bmpdither_options, palette) + sizeof(int), offsetof(bmpdither_options, format) + sizeof(int),
        offsetof(bmpdither_options, background) + sizeof(int), offsetof(bmpdither_options, threads) + sizeof(unsigned),
        sizeof(bmpdither_options) - 4,
    };
    for (size_t size : ends) {
        ASSERT_LT(size, sizeof(bmpdither_options));
        SGuardedRecord record(size);
        bmpdither_options* o = record.Get();
        bmpdither_options_init_sized(o, size);
        EXPECT_TRUE(record.GuardsIntact()) << size << " bytes: init wrote past them";
        EXPECT_EQ(o->size, size);
        for (size_t i = sizeof o->size; i < size; ++i) ASSERT_EQ(record.bytes[i], 0) << "byte " << i;
        const bool hasMethod = size >= offsetof(bmpdither_options, method) + sizeof(int);
        if (hasMethod) o->method = BMPDITHER_METHOD_ATKINSON;
        const SMemoryResult r = InMemory(in, o);
        EXPECT_EQ(r.code, BMPDITHER_OK) << size << " bytes: " << r.error.reason;
        EXPECT_EQ(r.output, hasMethod ? atkinson.output : plain.output) << size << " bytes";
        EXPECT_TRUE(record.GuardsIntact()) << size << " bytes: the call wrote past them";
    }

    // On the heap with nothing after it, where the sanitizers see any byte past its end.
    const size_t shorter = sizeof(bmpdither_options) - 4;
    void* block = std::malloc(shorter);
    ASSERT_NE(block, nullptr);
    bmpdither_options* o = static_cast<bmpdither_options*>(block);
    bmpdither_options_init_sized(o, shorter);
    o->method = BMPDITHER_METHOD_ATKINSON;
    EXPECT_EQ(InMemory(in, o).output, atkinson.output);
    std::free(block);

    // garbage everywhere past a record that holds max_pixels alone
    bmpdither_options g;
    std::memset(&g, 0x7F, sizeof g);
    g.size = offsetof(bmpdither_options, method);
    g.max_pixels = 0;
    EXPECT_EQ(InMemory(in, &g).output, plain.output);
    g.size = offsetof(bmpdither_options, max_pixels);
    EXPECT_EQ(InMemory(in, &g).code, BMPDITHER_E_BAD_OPTION) << "a record without max_pixels";
}

// The exported function of 1.0's name, which programs built against 1.0 call: it fills a record
// of 1.0's size and nothing past it. The header's macro passes the caller's own size.
TEST(Engine, TheOneZeroInitFillsAOneZeroRecord) {
    SGuardedRecord record(sizeof(SOptions10));
    (bmpdither_options_init)(record.Get());
    EXPECT_TRUE(record.GuardsIntact());
    EXPECT_EQ(record.Get()->size, sizeof(SOptions10));
    EXPECT_EQ(InMemory(Picture24(8, 8, 1), record.Get()).code, BMPDITHER_OK);

    bmpdither_options o;
    std::memset(&o, 0x5A, sizeof o);
    bmpdither_options_init(&o);
    EXPECT_EQ(o.size, sizeof o);
    EXPECT_EQ(o.method | o.gray | o.depth | o.format | static_cast<int>(o.threads) | static_cast<int>(o.reserved), 0);
}

// A record from a newer header: its own fields at their defaults (zero) are fine; one set is a
// bad option, and so is a size no record has.
TEST(Engine, ANewerRecordWithUnknownFieldsSet) {
    const Bytes in = Picture24(12, 7, 5);
    const SMemoryResult plain = InMemory(in);
    const size_t newer = sizeof(bmpdither_options) + 24;
    SGuardedRecord record(newer);
    bmpdither_options_init_sized(record.Get(), newer);
    EXPECT_TRUE(record.GuardsIntact());
    EXPECT_EQ(record.Get()->size, newer);
    EXPECT_EQ(InMemory(in, record.Get()).output, plain.output);
    record.bytes[newer - 1] = 1;
    SMemoryResult r = InMemory(in, record.Get());
    EXPECT_EQ(r.code, BMPDITHER_E_BAD_OPTION);
    EXPECT_NE(std::strstr(r.error.reason, "does not know"), nullptr) << r.error.reason;

    bmpdither_options huge;
    bmpdither_options_init(&huge);
    huge.size = ~size_t{0};
    r = InMemory(in, &huge);
    EXPECT_EQ(r.code, BMPDITHER_E_BAD_OPTION);
    EXPECT_NE(std::strstr(r.error.reason, "size"), nullptr) << r.error.reason;
}

TEST(Engine, FailuresCarryCodeSubjectAndReason) {
    struct SCase {
        const char* what;
        Bytes input;
        int code;
    } cases[] = {
        {"not a picture", Bytes{'h', 'e', 'l', 'l', 'o'}, BMPDITHER_E_BAD_PICTURE},
        {"empty", Bytes{}, BMPDITHER_E_BAD_PICTURE},
        {"truncated", Picture24(8, 8, 1), BMPDITHER_E_BAD_PICTURE},
    };
    cases[2].input.resize(60);
    for (const SCase& c : cases) {
        const SMemoryResult r = InMemory(c.input);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.error.code, c.code) << c.what;
        EXPECT_EQ(r.error.subject, BMPDITHER_SUBJECT_INPUT) << c.what;
        EXPECT_NE(r.error.reason[0], '\0') << c.what;
        EXPECT_TRUE(r.output.empty()) << c.what;
    }

    void* out = nullptr;
    size_t size = 0;
    bmpdither_error e{};
    EXPECT_EQ(bmpdither_memory(nullptr, 10, nullptr, &out, &size, &e), BMPDITHER_E_INTERNAL);
    EXPECT_NE(std::strstr(e.reason, "null"), nullptr) << e.reason;

    TempDir dir;
    WriteFile(dir / "in.bmp", Picture24(8, 8, 2));
    const std::string missingFolder = dir / "no/such/out.bmp";
    EXPECT_EQ(bmpdither_file((dir / "in.bmp").c_str(), missingFolder.c_str(), nullptr, &e), BMPDITHER_E_WRITE_OUTPUT);
    EXPECT_EQ(e.subject, BMPDITHER_SUBJECT_OUTPUT);
    EXPECT_EQ(e.system_error, ENOENT);
    EXPECT_EQ(bmpdither_file((dir / "none.bmp").c_str(), (dir / "out.bmp").c_str(), nullptr, &e), BMPDITHER_E_OPEN_INPUT);
    EXPECT_EQ(e.subject, BMPDITHER_SUBJECT_INPUT);
    EXPECT_EQ(e.system_error, ENOENT);
    EXPECT_EQ(bmpdither_file("", (dir / "out.bmp").c_str(), nullptr, &e), BMPDITHER_E_INVALID_PATH);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.bmp"});  // nothing written by any of them

    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 999}) EXPECT_GT(std::strlen(bmpdither_strerror(code)), 5u) << code;
    EXPECT_NE(bmpdither_strerror(12345), nullptr);
}

// Raw pixels: every layout and stride gives the plane of the same gray picture; alpha shows
// the background.
TEST(Engine, PixelsInEveryLayoutAndStride) {
    const uint32_t w = 19, h = 11;
    const Bytes rgb = NoiseBytes(3 * w * h, 9);
    Bytes gray(w * h), bgr(3 * w * h), rgba(4 * w * h), bgra(4 * w * h);
    for (size_t i = 0; i < w * h; ++i) {
        const uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        gray[i] = static_cast<uint8_t>((r + g + b) / 3);
        const uint8_t px[4] = {b, g, r, 255};
        std::memcpy(&bgr[3 * i], px, 3);
        std::memcpy(&bgra[4 * i], px, 4);
        const uint8_t qx[4] = {r, g, b, 255};
        std::memcpy(&rgba[4 * i], qx, 4);
    }
    auto plane = [&](const uint8_t* p, int layout, ptrdiff_t stride, const bmpdither_options* o = nullptr) {
        Bytes out(w * h, 77);
        bmpdither_error e{};
        EXPECT_EQ(bmpdither_pixels(p, layout, w, h, stride, o, out.data(), w, &e), BMPDITHER_OK) << e.reason;
        return out;
    };
    const Bytes want = plane(gray.data(), BMPDITHER_PIXELS_GRAY8, w);
    for (uint8_t v : want) ASSERT_TRUE(v == 0 || v == 255);
    // the module's rule on the first row given: white iff gray / 4 > M[x mod 8][0]
    static const uint8_t kColumn0[8] = {0, 48, 12, 60, 3, 51, 15, 63};
    for (uint32_t x = 0; x < w; ++x) EXPECT_EQ(want[x], (gray[x] >> 2) > kColumn0[x % 8] ? 255 : 0) << x;
    EXPECT_EQ(plane(rgb.data(), BMPDITHER_PIXELS_RGB24, 3 * w), want);
    EXPECT_EQ(plane(bgr.data(), BMPDITHER_PIXELS_BGR24, 3 * w), want);
    EXPECT_EQ(plane(rgba.data(), BMPDITHER_PIXELS_RGBA32, 4 * w), want);
    EXPECT_EQ(plane(bgra.data(), BMPDITHER_PIXELS_BGRA32, 4 * w), want);

    // padded rows, and rows stored bottom first (negative stride from the last row)
    const size_t padded = w + 5;
    Bytes pad(padded * h, 0xEE), flipped(w * h);
    for (size_t y = 0; y < h; ++y) {
        std::memcpy(&pad[y * padded], &gray[y * w], w);
        std::memcpy(&flipped[(h - 1 - y) * w], &gray[y * w], w);
    }
    EXPECT_EQ(plane(pad.data(), BMPDITHER_PIXELS_GRAY8, static_cast<ptrdiff_t>(padded)), want);
    EXPECT_EQ(plane(&flipped[(h - 1) * w], BMPDITHER_PIXELS_GRAY8, -static_cast<ptrdiff_t>(w)), want);

    // fully transparent: white paper, or black
    Bytes clear = rgba;
    for (size_t i = 0; i < w * h; ++i) clear[4 * i + 3] = 0;
    const Bytes onWhite = plane(clear.data(), BMPDITHER_PIXELS_RGBA32, 4 * w);
    EXPECT_EQ(plane(Bytes(w * h, 255).data(), BMPDITHER_PIXELS_GRAY8, w), onWhite);
    bmpdither_options o;
    bmpdither_options_init(&o);
    o.background = BMPDITHER_BACKGROUND_BLACK;
    EXPECT_EQ(plane(clear.data(), BMPDITHER_PIXELS_RGBA32, 4 * w, &o), Bytes(w * h, 0));

    Bytes out(w * h);
    bmpdither_error e{};
    EXPECT_EQ(bmpdither_pixels(gray.data(), BMPDITHER_PIXELS_RGB24, w, h, w, nullptr, out.data(), w, &e),
              BMPDITHER_E_INTERNAL) << "a stride shorter than a row";
    EXPECT_EQ(bmpdither_pixels(nullptr, BMPDITHER_PIXELS_GRAY8, 0, h, 0, nullptr, nullptr, 0, &e), BMPDITHER_OK)
        << "no pixels: nothing to do";
    EXPECT_EQ(bmpdither_pixels(nullptr, BMPDITHER_PIXELS_GRAY8, w, h, w, nullptr, out.data(), w, &e), BMPDITHER_E_INTERNAL);
}

// The limits of raw pixels, asked before any pixel exists, are those bmpdither_pixels applies:
// at most 1,048,576 a side and 2^32 pixels by default, or the caller's max_pixels; no pixels is
// nothing to refuse.
TEST(Engine, RawPixelLimitsAreAskedBeforeThePixelsExist) {
    const struct {
        uint32_t width, height;
        uint64_t maxPixels;
        int code;
    } cases[] = {
        {0, 7, 0, BMPDITHER_OK},
        {3, 0, 0, BMPDITHER_OK},
        {1, 1, 0, BMPDITHER_OK},
        {1u << 20, 1, 0, BMPDITHER_OK},
        {(1u << 20) + 1, 1, 0, BMPDITHER_E_TOO_LARGE},
        {1, (1u << 20) + 1, 0, BMPDITHER_E_TOO_LARGE},
        {65536, 65536, 0, BMPDITHER_OK},  // 2^32: streamed pictures' default, not the module's 2^28
        {65536, 65537, 0, BMPDITHER_E_TOO_LARGE},
        {31, 32, 1000, BMPDITHER_OK},
        {32, 32, 1000, BMPDITHER_E_TOO_LARGE},
    };
    for (const auto& c : cases) {
        bmpdither_options o;
        bmpdither_options_init(&o);
        o.max_pixels = c.maxPixels;
        bmpdither_error e{};
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) + ", limit " + std::to_string(c.maxPixels);
        EXPECT_EQ(bmpdither_check_pixels(c.width, c.height, &o, &e), c.code) << name;
        if (c.code != BMPDITHER_OK) {
            EXPECT_NE(std::string(e.reason).find("limit"), std::string::npos) << name << ": " << e.reason;
            // the pixel call refuses the same size the same way, before it reads a pixel
            const uint8_t one = 0;
            uint8_t out = 0;
            bmpdither_error p{};
            EXPECT_EQ(bmpdither_pixels(&one, BMPDITHER_PIXELS_GRAY8, c.width, c.height, c.width, &o, &out, c.width, &p), c.code)
                << name;
            EXPECT_STREQ(p.reason, e.reason) << name;
        } else if (uint64_t{c.width} * c.height <= 1024) {
            const std::vector<uint8_t> in(size_t{c.width} * c.height + 1, 128);
            std::vector<uint8_t> out(in.size());
            EXPECT_EQ(bmpdither_pixels(in.data(), BMPDITHER_PIXELS_GRAY8, c.width, c.height, c.width, &o, out.data(), c.width,
                                       nullptr),
                      BMPDITHER_OK)
                << name;
        }
    }
    EXPECT_EQ(bmpdither_check_pixels(1, 1, nullptr, nullptr), BMPDITHER_OK);
    bmpdither_options bad;
    bmpdither_options_init(&bad);
    bad.method = 9999;
    EXPECT_EQ(bmpdither_check_pixels(1, 1, &bad, nullptr), BMPDITHER_E_BAD_OPTION);
}

// Strides are judged in unsigned arithmetic: PTRDIFF_MIN (which has no positive counterpart)
// and strides whose rows would run past the address space are refused before a pixel is read.
TEST(Engine, StridesBeyondTheAddressSpaceAreRefused) {
    const uint8_t in[8] = {};
    uint8_t out[8] = {};
    const struct {
        const char* what;
        ptrdiff_t in, out;
        uint32_t height;
        int code;
    } cases[] = {
        {"PTRDIFF_MIN in", PTRDIFF_MIN, 4, 1, BMPDITHER_E_BAD_OPTION},
        {"PTRDIFF_MIN out", 4, PTRDIFF_MIN, 1, BMPDITHER_E_BAD_OPTION},
        {"PTRDIFF_MIN + 1, two rows", PTRDIFF_MIN + 1, 4, 2, BMPDITHER_E_BAD_OPTION},
        {"PTRDIFF_MAX, two rows", PTRDIFF_MAX, 4, 2, BMPDITHER_E_BAD_OPTION},
        {"half the address space, three rows", PTRDIFF_MAX / 2 + 1, 4, 3, BMPDITHER_E_BAD_OPTION},
        {"PTRDIFF_MAX, one row", PTRDIFF_MAX, PTRDIFF_MAX, 1, BMPDITHER_OK},
        {"bottom up", -4, 4, 2, BMPDITHER_OK},
        {"0: one row repeated (a broadcast view)", 0, 4, 2, BMPDITHER_OK},
        {"rows that overlap otherwise", 3, 4, 2, BMPDITHER_E_INTERNAL},
        {"output rows on one another", 4, 0, 2, BMPDITHER_E_INTERNAL},
    };
    for (const auto& c : cases) {
        bmpdither_options o;
        bmpdither_options_init(&o);
        o.method = BMPDITHER_METHOD_THRESHOLD;
        bmpdither_error e{};
        const uint8_t* first = c.in < 0 ? in + 4 : in;
        EXPECT_EQ(bmpdither_pixels(first, BMPDITHER_PIXELS_GRAY8, 4, c.height, c.in, &o, out, c.out, &e), c.code)
            << c.what << ": " << e.reason;
    }
}

// Every method number of the header names the method the library runs under that number, and
// the library has no method the header does not name.
TEST(Engine, MethodNumbersAndNames) {
    static const struct {
        int number;
        const char* name;
    } kMethods[] = {
        {BMPDITHER_METHOD_MODULE, "module"},
        {BMPDITHER_METHOD_BAYER2, "bayer2"},
        {BMPDITHER_METHOD_BAYER4, "bayer4"},
        {BMPDITHER_METHOD_BAYER16, "bayer16"},
        {BMPDITHER_METHOD_CLUSTER4, "cluster4"},
        {BMPDITHER_METHOD_CLUSTER6, "cluster6"},
        {BMPDITHER_METHOD_CLUSTER8, "cluster8"},
        {BMPDITHER_METHOD_BLUENOISE, "bluenoise"},
        {BMPDITHER_METHOD_THRESHOLD, "threshold"},
        {BMPDITHER_METHOD_FLOYD_STEINBERG, "floyd-steinberg"},
        {BMPDITHER_METHOD_ATKINSON, "atkinson"},
        {BMPDITHER_METHOD_JARVIS, "jarvis"},
        {BMPDITHER_METHOD_STUCKI, "stucki"},
        {BMPDITHER_METHOD_BURKES, "burkes"},
        {BMPDITHER_METHOD_SIERRA3, "sierra3"},
        {BMPDITHER_METHOD_SIERRA2, "sierra2"},
        {BMPDITHER_METHOD_SIERRA_LITE, "sierra-lite"},
        {BMPDITHER_METHOD_BAYER8, "bayer8"},
        {BMPDITHER_METHOD_STUCKI_BN, "stucki-bn"},
        {BMPDITHER_METHOD_BURKES_BN, "burkes-bn"},
        {BMPDITHER_METHOD_OSTROMOUKHOV, "ostromoukhov"},
        {BMPDITHER_METHOD_ZHOU_FANG, "zhou-fang"},
    };
    std::vector<const char*> byNumber(static_cast<size_t>(bmpdither_method_count()), nullptr);
    for (const auto& m : kMethods) {
        ASSERT_GE(m.number, 0) << m.name;
        ASSERT_LT(m.number, bmpdither_method_count()) << m.name;
        EXPECT_STREQ(bmpdither_method_name(m.number), m.name);
        EXPECT_EQ(bmpdither_method_from_name(m.name), m.number) << m.name;
        EXPECT_GT(std::strlen(bmpdither_method_description(m.number)), 10u) << m.name;
        byNumber[static_cast<size_t>(m.number)] = m.name;
    }
    for (int m = 0; m < bmpdither_method_count(); ++m)
        EXPECT_NE(byNumber[static_cast<size_t>(m)], nullptr) << "method " << m << " (" << bmpdither_method_name(m)
                                                             << ") has no BMPDITHER_METHOD_ number";
    EXPECT_EQ(bmpdither_method_from_name("nonesuch"), -1);
    EXPECT_EQ(bmpdither_method_name(bmpdither_method_count()), nullptr);
    // the kind, which --serpentine depends on, against the descriptions' words
    for (int m = 0; m < bmpdither_method_count(); ++m)
        EXPECT_EQ(bmpdither_method_is_diffusion(m) == 1, std::strstr(bmpdither_method_description(m), "error diffusion") != nullptr)
            << bmpdither_method_name(m);
    EXPECT_EQ(bmpdither_method_is_diffusion(-1), -1);
    EXPECT_EQ(bmpdither_method_name(-1), nullptr);
    EXPECT_STREQ(bmpdither_version(), BMPDITHER_VERSION_STRING);
}

// Bytes in memory to a file: the file call's bytes, the format by the output's name, and a
// failure that leaves the existing output as it was, with nothing beside it.
TEST(Engine, MemoryToFileIsTheFileCall) {
    TempDir dir;
    const Bytes picture = Picture24(13, 7, 3);
    WriteFile(dir / "in.bmp", picture);
    bmpdither_error e{};
    for (const char* name : {"out.bmp", "out.pbm"}) {
        const std::string ref = dir / (std::string("ref-") + name), out = dir / name;
        ASSERT_EQ(bmpdither_file((dir / "in.bmp").c_str(), ref.c_str(), nullptr, &e), BMPDITHER_OK) << e.reason;
        ASSERT_EQ(bmpdither_memory_to_file(picture.data(), picture.size(), out.c_str(), nullptr, &e), BMPDITHER_OK)
            << e.reason;
        EXPECT_EQ(ReadFile(out), ReadFile(ref)) << name;
    }
    const Bytes before = ReadFile(dir / "out.bmp");
    const Bytes junk{'n', 'o', 'p', 'e'};
    EXPECT_EQ(bmpdither_memory_to_file(junk.data(), junk.size(), (dir / "out.bmp").c_str(), nullptr, &e),
              BMPDITHER_E_BAD_PICTURE);
    EXPECT_EQ(e.subject, BMPDITHER_SUBJECT_INPUT);
    EXPECT_EQ(ReadFile(dir / "out.bmp"), before);
    EXPECT_EQ(bmpdither_memory_to_file(nullptr, 4, (dir / "x.bmp").c_str(), nullptr, &e), BMPDITHER_E_INTERNAL);
    EXPECT_EQ(bmpdither_memory_to_file(picture.data(), picture.size(), "", nullptr, &e), BMPDITHER_E_INVALID_PATH);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.bmp", "out.bmp", "out.pbm", "ref-out.bmp", "ref-out.pbm"}));
}

// Numbers the library does not know are bad options, each naming the option; a known format
// this build cannot write is unsupported.
TEST(Engine, UnknownNumbersAreBadOptions) {
    const Bytes in = Picture24(8, 8, 4);
    struct SCase {
        const char* what;
        void (*set)(bmpdither_options&);
        int code;
    } cases[] = {
        {"method", [](bmpdither_options& o) { o.method = -1; }, BMPDITHER_E_BAD_OPTION},
        {"gray", [](bmpdither_options& o) { o.gray = 4; }, BMPDITHER_E_BAD_OPTION},
        {"palette", [](bmpdither_options& o) { o.palette = 2; }, BMPDITHER_E_BAD_OPTION},
        {"depth", [](bmpdither_options& o) { o.depth = 3; }, BMPDITHER_E_BAD_OPTION},
        {"format", [](bmpdither_options& o) { o.format = 77; }, BMPDITHER_E_BAD_OPTION},
        {"background", [](bmpdither_options& o) { o.background = 2; }, BMPDITHER_E_BAD_OPTION},
        {"JPEG", [](bmpdither_options& o) { o.format = BMPDITHER_FORMAT_JPEG; }, BMPDITHER_E_UNSUPPORTED},
        // the picture stages' fields out of their ranges
        {"size", [](bmpdither_options& o) { o.resize_width = 1048577; }, BMPDITHER_E_BAD_OPTION},
        {"fit", [](bmpdither_options& o) { o.fit = 5; }, BMPDITHER_E_BAD_OPTION},
        {"gravity", [](bmpdither_options& o) { o.gravity = -1; }, BMPDITHER_E_BAD_OPTION},
        {"filter", [](bmpdither_options& o) { o.filter = 4; }, BMPDITHER_E_BAD_OPTION},
        {"padding", [](bmpdither_options& o) { o.pad = 0x2FFFFFF; }, BMPDITHER_E_BAD_OPTION},
        {"width and height", [](bmpdither_options& o) { o.crop_x = 3; }, BMPDITHER_E_BAD_OPTION},
        {"width and height", [](bmpdither_options& o) { o.crop_width = 3; }, BMPDITHER_E_BAD_OPTION},
        {"rotate", [](bmpdither_options& o) { o.rotate = 45; }, BMPDITHER_E_BAD_OPTION},
        {"brightness", [](bmpdither_options& o) { o.brightness = 100.5; }, BMPDITHER_E_BAD_OPTION},
        {"contrast", [](bmpdither_options& o) { o.contrast = -101; }, BMPDITHER_E_BAD_OPTION},
        {"gamma", [](bmpdither_options& o) { o.gamma = 0.001; }, BMPDITHER_E_BAD_OPTION},
        {"gamma", [](bmpdither_options& o) { o.gamma = std::nan(""); }, BMPDITHER_E_BAD_OPTION},
        {"dot_gain", [](bmpdither_options& o) { o.dot_gain = 26; }, BMPDITHER_E_BAD_OPTION},
        {"sharpen=-1: a number from 0 to 10", [](bmpdither_options& o) { o.sharpen = -1; }, BMPDITHER_E_BAD_OPTION},
        {"device", [](bmpdither_options& o) { o.device = 9999; }, BMPDITHER_E_BAD_OPTION},
        // the record's numbers refused in the setter's words, by the table's ranges
        {"depth=3: 1, 2, 4 or 8", [](bmpdither_options& o) { o.depth = 3; }, BMPDITHER_E_BAD_OPTION},
        {"depth=-1: 1, 2, 4 or 8", [](bmpdither_options& o) { o.depth = -1; }, BMPDITHER_E_BAD_OPTION},
        {"dpi=1000001: a whole number from 1 to 1000000", [](bmpdither_options& o) { o.dpi = 1000001; },
         BMPDITHER_E_BAD_OPTION},
        {"feed=-2: a whole number from 0 to 255", [](bmpdither_options& o) { o.feed = -2; }, BMPDITHER_E_BAD_OPTION},
        {"strength=1.5: a number from 0 to 1", [](bmpdither_options& o) { o.strength = 1.5; }, BMPDITHER_E_BAD_OPTION},
        // a device's palette applies as given colours do: inverting them is refused
        {"inverting is for black and white",
         [](bmpdither_options& o) {
             o.device = bmpdither_choice_from_name("device", "waveshare-7in3-acep7");
             o.method = BMPDITHER_METHOD_FLOYD_STEINBERG;
             o.invert = 1;
         },
         BMPDITHER_E_BAD_OPTION},
        {"crop lies outside", [](bmpdither_options& o) { o.crop_x = 16, o.crop_width = o.crop_height = 4; },
         BMPDITHER_E_BAD_OPTION},
    };
    for (const SCase& c : cases) {
        bmpdither_options o;
        bmpdither_options_init(&o);
        c.set(o);
        const SMemoryResult r = InMemory(in, &o);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.error.reason;
        EXPECT_NE(std::strstr(r.error.reason, c.what), nullptr) << r.error.reason;
    }
    uint8_t out[64];
    bmpdither_error e{};
    EXPECT_EQ(bmpdither_pixels(in.data(), 42, 8, 8, 8, nullptr, out, 8, &e), BMPDITHER_E_BAD_OPTION);
    EXPECT_NE(std::strstr(e.reason, "layout"), nullptr) << e.reason;
    EXPECT_NE(std::strstr(bmpdither_strerror(BMPDITHER_E_BAD_OPTION), "option"), nullptr);
}

// Every format the table describes, against what the calls do: a format written at a depth
// the table lists gives bytes whose signature is that format's and that read back to the same
// two-level picture; any other depth is refused. Names, aliases and extensions find the row.
TEST(Engine, TheFormatTableSaysWhatTheCallsDo) {
    const Bytes in = Picture24(21, 9, 6);
    // A two-level picture read again through the plain threshold is itself: the pixels of a BMP
    // written that way from any output are the picture's, whatever format carried it.
    bmpdither_options again;
    bmpdither_options_init(&again);
    again.method = BMPDITHER_METHOD_THRESHOLD;
    again.depth = 8;
    auto pixelsOf = [&](const Bytes& picture) {
        const SMemoryResult bmp = InMemory(picture, &again);
        EXPECT_EQ(bmp.code, BMPDITHER_OK) << bmp.error.reason;
        return bmp.code == BMPDITHER_OK ? Bytes(bmp.output.begin() + Get32(bmp.output, 10), bmp.output.end()) : Bytes{};
    };
    const Bytes want = pixelsOf(InMemory(in).output);
    ASSERT_FALSE(want.empty());
    bmpdither_options o;
    bmpdither_options_init(&o);
    int formats = 0;
    bmpdither_format f;
    for (int id = 1; bmpdither_format_info(id, &f) == BMPDITHER_OK; ++id) {
        ++formats;
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.id, id);
        EXPECT_EQ(bmpdither_format_from_name(f.key), id);
        EXPECT_EQ(bmpdither_format_from_name(f.name), id);
        EXPECT_EQ(bmpdither_choice_from_name("format", f.name), id);
        EXPECT_STREQ(bmpdither_format_name(id), f.name);
        EXPECT_EQ(bmpdither_can_read(id), f.can_read);
        EXPECT_EQ(bmpdither_can_write(id), f.can_write);
        EXPECT_GT(std::strlen(f.description), 10u);
        ASSERT_EQ(f.extensions[0], '.');
        std::string named = std::string("scans.d/picture") + f.extensions;
        named = named.substr(0, named.find(' '));
        for (char& c : named) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(bmpdither_format_from_extension(named.c_str()), id) << named;
        EXPECT_EQ(f.can_write != 0, f.depths != 0);
        o.format = id;
        for (int depth = 1; depth <= 8; ++depth) {
            o.depth = depth;
            const SMemoryResult r = InMemory(in, &o);
            const bool listed = ((f.depths >> depth) & 1u) != 0;
            ASSERT_EQ(r.code == BMPDITHER_OK, listed) << "depth " << depth << ": " << r.error.reason;
            if (!listed) continue;
            // formats never read (raw, C header) have no signature to know them by
            if (f.can_read) EXPECT_EQ(bmpdither_format_of(r.output.data(), r.output.size()), id) << "depth " << depth;
            if (f.can_read) EXPECT_EQ(pixelsOf(r.output), want) << "depth " << depth;
        }
        if (f.can_write) {
            o.depth = 0;
            const Bytes byDefault = InMemory(in, &o).output;
            o.depth = f.default_depth;
            EXPECT_EQ(byDefault, InMemory(in, &o).output) << "the default depth";
        }
    }
    EXPECT_GE(formats, 5);
    EXPECT_EQ(bmpdither_format_info(0, &f), BMPDITHER_E_BAD_OPTION) << "0 is auto, not a format";
    EXPECT_EQ(bmpdither_format_from_name("gif"), -1);
    EXPECT_EQ(bmpdither_format_from_extension("picture"), -1);
    EXPECT_EQ(bmpdither_format_from_extension(".gif"), -1);
    EXPECT_EQ(bmpdither_format_from_name("Tif"), BMPDITHER_FORMAT_TIFF);
    EXPECT_EQ(bmpdither_format_from_extension("TIFF"), BMPDITHER_FORMAT_TIFF);
    EXPECT_EQ(bmpdither_format_from_extension("a.b/scan.jpeg"), BMPDITHER_FORMAT_JPEG);
    EXPECT_EQ(bmpdither_format_from_name("pbm"), BMPDITHER_FORMAT_PBM);
    EXPECT_EQ(BMPDITHER_FORMAT_PBM, BMPDITHER_FORMAT_PNM);
}

// The format an output name and the options choose, as bmpdither_file() writes it: a name of
// a format that cannot be written is refused, naming the ones that can; an unknown extension or
// none is BMP; the options' format wins over the name; a depth the format does not hold is
// refused. bmpdither_file() refuses the same, and writes nothing.
TEST(Engine, TheOutputFormatOfANameAndTheOptions) {
    struct SCase {
        const char* output;
        int format;
        int depth;
        int want;              // -1: refused
        const char* reason;    // in the refusal
    } cases[] = {
        {"out.bmp", 0, 0, BMPDITHER_FORMAT_BMP, nullptr},
        {"out", 0, 0, BMPDITHER_FORMAT_BMP, nullptr},
        {"-", 0, 0, BMPDITHER_FORMAT_BMP, nullptr},
        {"dir.png/out", 0, 0, BMPDITHER_FORMAT_BMP, nullptr},
        {".png", 0, 0, BMPDITHER_FORMAT_BMP, nullptr},
        {"out.dat", 0, 0, BMPDITHER_FORMAT_BMP, nullptr},
        {"OUT.PBM", 0, 0, BMPDITHER_FORMAT_PNM, nullptr},
        {"out.pnm", 0, 0, BMPDITHER_FORMAT_PNM, nullptr},
        {"out.jpg", 0, 0, -1, "cannot write JPEG files; name the output .bmp"},
        {"out.JPEG", 0, 0, -1, "cannot write JPEG files"},
        {"out.pgm", 0, 0, BMPDITHER_FORMAT_PNM, nullptr},
        {"out.ppm", 0, 0, BMPDITHER_FORMAT_PNM, nullptr},
        {"out.pam", 0, 0, BMPDITHER_FORMAT_PNM, nullptr},
        {"out.DIB", 0, 0, BMPDITHER_FORMAT_BMP, nullptr},
        {"out.prn", 0, 0, BMPDITHER_FORMAT_ESCPOS, nullptr},
        {"out.h", 0, 0, BMPDITHER_FORMAT_C, nullptr},
        {"out.raw", 0, 0, BMPDITHER_FORMAT_RAW, nullptr},
        {"out.jpg", BMPDITHER_FORMAT_BMP, 0, BMPDITHER_FORMAT_BMP, nullptr},
        {"out.bmp", BMPDITHER_FORMAT_PNM, 0, BMPDITHER_FORMAT_PNM, nullptr},
        {"out.bmp", BMPDITHER_FORMAT_JPEG, 0, -1, "JPEG is read, never written"},
        {"out.pbm", 0, 4, -1, "PNM is written at 1 or 8 bits per pixel, not 4"},
        {"out.bmp", 0, 2, -1, "BMP is written at 1 or 8 bits per pixel, not 2"},
        {"out.bmp", 0, 8, BMPDITHER_FORMAT_BMP, nullptr},
        {"out.bmp", 0, 3, -1, "depth"},
        {"out.bmp", 9, 0, -1, "format=9: choose auto, bmp"},
    };
    TempDir dir;
    WriteFile(dir / "in.bmp", Picture24(8, 8, 2));
    for (const SCase& c : cases) {
        bmpdither_options o;
        bmpdither_options_init(&o);
        o.format = c.format;
        o.depth = c.depth;
        bmpdither_error e{};
        const int got = bmpdither_output_format(c.output, &o, &e);
        EXPECT_EQ(got, c.want) << c.output << ": " << e.reason;
        if (c.want >= 0) {
            EXPECT_STREQ(e.reason, "") << c.output;
            continue;
        }
        EXPECT_NE(std::strstr(e.reason, c.reason), nullptr) << c.output << ": " << e.reason;
        // an option the library does not know concerns no file
        EXPECT_EQ(e.subject, e.code == BMPDITHER_E_BAD_OPTION ? BMPDITHER_SUBJECT_NONE : BMPDITHER_SUBJECT_OUTPUT)
            << c.output;
        if (std::strchr(c.output, '/') != nullptr || std::strcmp(c.output, "-") == 0) continue;
        bmpdither_error fe{};
        EXPECT_EQ(bmpdither_file((dir / "in.bmp").c_str(), (dir / c.output).c_str(), &o, &fe), e.code) << c.output;
        EXPECT_STREQ(fe.reason, e.reason);
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{"in.bmp"});
}

// The chooser of every option that takes a name: the header's numbers and the names they
// have, in any case and by alias; every number of a list named and described, none past it.
TEST(Engine, EveryChoiceByNumberAndName) {
    static const struct {
        const char* option;
        int number;
        const char* name;
    } kChoices[] = {
        {"gray", BMPDITHER_GRAY_MEAN, "mean"},
        {"gray", BMPDITHER_GRAY_REC601, "rec601"},
        {"gray", BMPDITHER_GRAY_REC709, "rec709"},
        {"gray", BMPDITHER_GRAY_LINEAR, "linear"},
        {"palette", BMPDITHER_PALETTE_INDEX, "index"},
        {"palette", BMPDITHER_PALETTE_COLOUR, "colour"},
        {"background", BMPDITHER_BACKGROUND_WHITE, "white"},
        {"background", BMPDITHER_BACKGROUND_BLACK, "black"},
        {"format", BMPDITHER_FORMAT_AUTO, "auto"},
        {"format", BMPDITHER_FORMAT_BMP, "bmp"},
        {"format", BMPDITHER_FORMAT_PNG, "png"},
        {"format", BMPDITHER_FORMAT_PNM, "pbm"},
        {"format", BMPDITHER_FORMAT_TIFF, "tiff"},
        {"format", BMPDITHER_FORMAT_JPEG, "jpeg"},
        {"format", BMPDITHER_FORMAT_ESCPOS, "escpos"},
        {"format", BMPDITHER_FORMAT_RAW, "raw"},
        {"format", BMPDITHER_FORMAT_C, "c"},
        {"method", BMPDITHER_METHOD_ATKINSON, "atkinson"},
        {"fit", BMPDITHER_FIT_AUTO, "auto"},
        {"fit", BMPDITHER_FIT_CONTAIN, "contain"},
        {"fit", BMPDITHER_FIT_COVER, "cover"},
        {"fit", BMPDITHER_FIT_FILL, "fill"},
        {"fit", BMPDITHER_FIT_NONE, "none"},
        {"gravity", BMPDITHER_GRAVITY_CENTER, "center"},
        {"gravity", BMPDITHER_GRAVITY_TOP, "top"},
        {"gravity", BMPDITHER_GRAVITY_BOTTOM, "bottom"},
        {"gravity", BMPDITHER_GRAVITY_LEFT, "left"},
        {"gravity", BMPDITHER_GRAVITY_RIGHT, "right"},
        {"gravity", BMPDITHER_GRAVITY_TOP_LEFT, "top-left"},
        {"gravity", BMPDITHER_GRAVITY_TOP_RIGHT, "top-right"},
        {"gravity", BMPDITHER_GRAVITY_BOTTOM_LEFT, "bottom-left"},
        {"gravity", BMPDITHER_GRAVITY_BOTTOM_RIGHT, "bottom-right"},
        {"gravity", BMPDITHER_GRAVITY_ATTENTION, "attention"},
        {"filter", BMPDITHER_FILTER_LANCZOS, "lanczos"},
        {"filter", BMPDITHER_FILTER_MITCHELL, "mitchell"},
        {"filter", BMPDITHER_FILTER_BOX, "box"},
        {"filter", BMPDITHER_FILTER_NEAREST, "nearest"},
        {"device", 0, "none"},
        {"match", BMPDITHER_MATCH_LINEAR, "linear"},
        {"match", BMPDITHER_MATCH_OKLAB, "oklab"},
        {"match", BMPDITHER_MATCH_SRGB, "srgb"},
        {"pixel_form", BMPDITHER_FORM_LEVELS, "levels"},
        {"pixel_form", BMPDITHER_FORM_INDICES, "indices"},
        {"pixel_form", BMPDITHER_FORM_PACKED, "packed"},
        {"colours", 0, "bw"},
        {"colours", 1, "gray4"},
        {"colours", 2, "gray16"},
        {"colours", 3, "bwr"},
        {"colours", 4, "bwy"},
        {"colours", 5, "bwry"},
        {"colours", 6, "acep7"},
        {"colours", 7, "spectra6"},
    };
    for (const auto& c : kChoices) {
        EXPECT_STREQ(bmpdither_choice_name(c.option, c.number), c.name) << c.option;
        EXPECT_EQ(bmpdither_choice_from_name(c.option, c.name), c.number) << c.option << " " << c.name;
        std::string upper = c.name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(bmpdither_choice_from_name(c.option, upper.c_str()), c.number) << c.option << " " << upper;
    }
    for (const char* option : {"method", "gray", "palette", "background", "format", "fit", "gravity", "filter", "device",
                               "match", "pixel_form", "colours"}) {
        int n = 0;
        for (; bmpdither_choice_name(option, n) != nullptr; ++n) {
            EXPECT_EQ(bmpdither_choice_from_name(option, bmpdither_choice_name(option, n)), n) << option << " " << n;
            EXPECT_GT(std::strlen(bmpdither_choice_description(option, n)), 10u) << option << " " << n;
        }
        size_t listed = 0;
        for (const auto& c : kChoices) listed += std::strcmp(c.option, option) == 0;
        // the methods and devices are numbered by their tables, not by the header
        if (std::strcmp(option, "method") != 0 && std::strcmp(option, "device") != 0)
            EXPECT_EQ(static_cast<size_t>(n), listed) << option << ": a number the header does not name";
        EXPECT_EQ(bmpdither_choice_description(option, n), nullptr);
        EXPECT_EQ(bmpdither_choice_name(option, -1), nullptr);
        EXPECT_EQ(bmpdither_choice_from_name(option, "nonesuch"), -1);
        EXPECT_EQ(bmpdither_choice_from_name(option, ""), -1);
    }
    EXPECT_EQ(bmpdither_choice_from_name("palette", "Color"), BMPDITHER_PALETTE_COLOUR);
    EXPECT_EQ(bmpdither_choice_from_name("format", "TIF"), BMPDITHER_FORMAT_TIFF);
    EXPECT_EQ(bmpdither_choice_from_name("gravity", "NorthWest"), BMPDITHER_GRAVITY_TOP_LEFT);
    EXPECT_GT(bmpdither_choice_from_name("device", "Thermal-58mm"), 0);
    EXPECT_EQ(bmpdither_method_from_name("Floyd-Steinberg"), BMPDITHER_METHOD_FLOYD_STEINBERG);
    EXPECT_EQ(bmpdither_choice_from_name("nonesuch", "mean"), -1);
    EXPECT_EQ(bmpdither_choice_name("nonesuch", 0), nullptr);
    EXPECT_EQ(bmpdither_choice_from_name(nullptr, "mean"), -1);
}

// --- The picture stages through the C API

namespace {

bmpdither_options Defaults() {
    bmpdither_options o;
    bmpdither_options_init(&o);
    return o;
}

// A 24-bit picture of w x h (every pixel's colour from `at`), stored bottom row first or top
// row first, at the resolution given.
template <class At>
Bytes Picture(int w, int h, bool topDown, At at, int32_t xppm = 2835, int32_t yppm = 2835) {
    BmpParts p;
    p.width = w;
    p.height = topDown ? -h : h;
    p.xppm = xppm, p.yppm = yppm;
    Bytes packed;
    for (int row = 0; row < h; ++row) {
        const int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w; ++x) {
            const uint8_t v = at(x, y);
            packed.insert(packed.end(), {v, v, v});
        }
    }
    p.pixelData = PadRows(packed, static_cast<size_t>(3 * w), static_cast<size_t>(h));
    return BuildBmp(p);
}

// Whether this build resizes: one without zimg (the cross builds) refuses it as unsupported,
// and the cases that resize are passed over there.
bool BuildResizes() {
    bmpdither_options o = Defaults();
    o.resize_width = 4;
    return InMemory(Picture24(8, 8, 1), &o).code != BMPDITHER_E_UNSUPPORTED;
}

uint8_t Marks(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13) % 256 < 96 || (x < 9 && y < 5) ? 0 : 255); }

}  // namespace

// A record that ends before the stages' fields leaves them off, whatever lies past its end.
TEST(Stages, ARecordBeforeTheStagesLeavesThemOff) {
    const Bytes in = Picture24(24, 16, 2);
    const SMemoryResult plain = InMemory(in);
    const size_t size = offsetof(bmpdither_options, resize_width);
    SGuardedRecord record(sizeof(bmpdither_options));
    std::memset(record.bytes.data(), 0x41, record.bytes.size());  // a resize, a rotation, a device...
    bmpdither_options_init_sized(record.Get(), size);
    const SMemoryResult r = InMemory(in, record.Get());
    ASSERT_EQ(r.code, BMPDITHER_OK) << r.error.reason;
    EXPECT_EQ(r.output, plain.output);
    bmpdither_options o = Defaults();
    o.resize_width = 12;
    EXPECT_NE(InMemory(in, &o).output.size(), plain.output.size()) << "the full record's resize is read";
}

// The geometry counts rows from the top whatever order a file stores them in: a bottom-up and
// a top-down BMP of the same picture give the same pixels for a crop, a fit and a turn.
TEST(Stages, RowOrderOfTheInputDoesNotMoveThePicture) {
    const Bytes up = Picture(61, 37, false, Marks), down = Picture(61, 37, true, Marks);
    struct SCase {
        const char* what;
        void (*set)(bmpdither_options&);
    } cases[] = {
        {"crop", [](bmpdither_options& o) { o.crop_x = 3, o.crop_y = 2, o.crop_width = 40, o.crop_height = 21; }},
        {"contain at the top", [](bmpdither_options& o) { o.resize_width = o.resize_height = 50, o.gravity = BMPDITHER_GRAVITY_TOP; }},
        {"cover", [](bmpdither_options& o) { o.resize_width = 20, o.resize_height = 30, o.fit = BMPDITHER_FIT_COVER; }},
        {"none, bottom right", [](bmpdither_options& o) {
             o.resize_width = o.resize_height = 30, o.fit = BMPDITHER_FIT_NONE, o.gravity = BMPDITHER_GRAVITY_BOTTOM_RIGHT;
         }},
        {"turn", [](bmpdither_options& o) { o.rotate = 90; }},
        {"tone only", [](bmpdither_options& o) { o.gamma = 1.7; }},
    };
    for (const SCase& c : cases) {
        bmpdither_options o = Defaults();
        c.set(o);
        o.format = BMPDITHER_FORMAT_PNM;  // P4: rows top first
        o.method = BMPDITHER_METHOD_THRESHOLD;
        const SMemoryResult a = InMemory(up, &o), b = InMemory(down, &o);
        if (a.code == BMPDITHER_E_UNSUPPORTED && !BuildResizes()) continue;
        ASSERT_EQ(a.code, BMPDITHER_OK) << c.what << ": " << a.error.reason;
        EXPECT_EQ(a.output, b.output) << c.what;
    }
    // the crop's top left corner is the picture's: its black mark is there
    bmpdither_options o = Defaults();
    o.crop_width = 9, o.crop_height = 5, o.format = BMPDITHER_FORMAT_PNM, o.method = BMPDITHER_METHOD_THRESHOLD;
    const SMemoryResult mark = InMemory(up, &o);
    ASSERT_EQ(mark.code, BMPDITHER_OK);
    const Bytes rows = {0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80};
    EXPECT_EQ(Bytes(mark.output.end() - 10, mark.output.end()), rows) << "5 rows of 9 black dots (1 is black)";
}

// The resolution follows the scaling of each axis, a quarter turn swaps it, and the caller's
// dpi wins; a device sets its own.
TEST(Stages, ResolutionFollowsTheResizing) {
    const Bytes in = Picture(60, 20, false, Marks, 11811, 5906);  // 300 x 150 dpi
    struct SCase {
        const char* what;
        void (*set)(bmpdither_options&);
        uint32_t width, height, xppm, yppm;
    } cases[] = {
        {"a third of the size", [](bmpdither_options& o) { o.resize_width = 20; }, 20, 7, 3937, 2067},  // 7 of 20 rows
        {"stretched across", [](bmpdither_options& o) { o.resize_width = 120, o.resize_height = 20, o.fit = BMPDITHER_FIT_FILL; },
         120, 20, 23622, 5906},
        {"turned", [](bmpdither_options& o) { o.rotate = 270; }, 20, 60, 5906, 11811},
        {"tone only", [](bmpdither_options& o) { o.contrast = 20; }, 60, 20, 11811, 5906},
        {"the caller's", [](bmpdither_options& o) { o.resize_width = 20, o.dpi = 600; }, 20, 7, 23622, 23622},
        {"a device's", [](bmpdither_options& o) { o.device = bmpdither_choice_from_name("device", "thermal-58mm"); },
         384, 128, 7992, 7992},
        {"a device's, turned back for its rotation", [](bmpdither_options& o) {
             o.device = bmpdither_choice_from_name("device", "waveshare-2in13");
         }, 122, 250, 5157, 5157},
        {"a device's, the caller's size and rotation", [](bmpdither_options& o) {
             o.device = bmpdither_choice_from_name("device", "waveshare-2in13"), o.rotate = 180, o.resize_width = 100;
         }, 100, 33, 5157, 5157},
    };
    for (const SCase& c : cases) {
        bmpdither_options o = Defaults();
        c.set(o);
        const SMemoryResult r = InMemory(in, &o);
        if (r.code == BMPDITHER_E_UNSUPPORTED && !BuildResizes()) continue;
        ASSERT_EQ(r.code, BMPDITHER_OK) << c.what << ": " << r.error.reason;
        EXPECT_EQ(Get32(r.output, 18), c.width) << c.what;
        EXPECT_EQ(Get32(r.output, 22), c.height) << c.what;
        EXPECT_EQ(Get32(r.output, 38), c.xppm) << c.what;
        EXPECT_EQ(Get32(r.output, 42), c.yppm) << c.what;
    }
}

// The linear gray rule's levels are light: the stages work on coded values and light comes
// last, so a flat middle gray resized keeps the share of white dots that light gives it.
TEST(Stages, TheLinearRuleSurvivesTheStages) {
    const Bytes in = Picture(64, 64, false, [](int, int) { return uint8_t{128}; });
    for (bool resized : {false, true}) {
        bmpdither_options o = Defaults();
        o.gray = BMPDITHER_GRAY_LINEAR, o.method = BMPDITHER_METHOD_FLOYD_STEINBERG, o.depth = 8;
        if (resized) o.resize_width = 32;
        const SMemoryResult r = InMemory(in, &o);
        if (r.code == BMPDITHER_E_UNSUPPORTED && !BuildResizes()) continue;
        ASSERT_EQ(r.code, BMPDITHER_OK) << r.error.reason;
        const Bytes px(r.output.begin() + Get32(r.output, 10), r.output.end());
        double white = 0;
        for (uint8_t v : px) white += v == 255;
        EXPECT_NEAR(white / px.size(), 0.2158, 0.01) << (resized ? "resized" : "as it is");  // 128 in linear light
    }
}

// Raw pixels keep their size: tone is theirs, resizing is refused.
TEST(Stages, RawPixelsTakeToneButNotResizing) {
    const uint32_t w = 16, h = 8;
    Bytes gray(w * h, 100), out(w * h), toned(w * h);
    bmpdither_options o = Defaults();
    o.method = BMPDITHER_METHOD_FLOYD_STEINBERG;
    bmpdither_error e{};
    ASSERT_EQ(bmpdither_pixels(gray.data(), BMPDITHER_PIXELS_GRAY8, w, h, w, &o, out.data(), w, &e), BMPDITHER_OK);
    o.gamma = 3;
    ASSERT_EQ(bmpdither_pixels(gray.data(), BMPDITHER_PIXELS_GRAY8, w, h, w, &o, toned.data(), w, &e), BMPDITHER_OK) << e.reason;
    EXPECT_GT(std::count(toned.begin(), toned.end(), 255), std::count(out.begin(), out.end(), 255) + 30);
    o.resize_width = 8;
    EXPECT_EQ(bmpdither_pixels(gray.data(), BMPDITHER_PIXELS_GRAY8, w, h, w, &o, out.data(), w, &e), BMPDITHER_E_BAD_OPTION);
    EXPECT_NE(std::strstr(e.reason, "keep their size"), nullptr) << e.reason;
}

// Every picture the stages would make (the scaled one, the canvas, whatever rows, fit, device
// or turn lead to it) is judged against the job's pixel limit as a decoded one is, before any
// work: each refusal is quick, says "too large" and names the input's size and the one made.
TEST(Stages, ThePicturesTheyMakeAreJudgedBeforeAnyWork) {
    struct SCase {
        const char* what;
        int width, height;
        void (*set)(bmpdither_options&);
        const char* made;  // in the reason
    } cases[] = {
        {"2^40 pixels from one", 1, 1, [](bmpdither_options& o) { o.resize_width = o.resize_height = 1048576; },
         "1,048,576 x 1,048,576"},
        {"past the caller's limit", 1, 1, [](bmpdither_options& o) { o.resize_width = o.resize_height = 1000, o.max_pixels = 100; },
         "1,000 x 1,000"},
        {"one side given, the other past a side's limit", 1, 1000, [](bmpdither_options& o) { o.resize_width = 1048576; },
         "1,048,576 x 1,048,576,000"},
        {"a canvas of padding", 1, 1, [](bmpdither_options& o) {
             o.resize_width = o.resize_height = 70000, o.fit = BMPDITHER_FIT_NONE;
         }, "70,000 x 70,000"},
        {"cover, then turned", 3, 2, [](bmpdither_options& o) {
             o.resize_width = 100000, o.resize_height = 50000, o.fit = BMPDITHER_FIT_COVER, o.rotate = 90;
         }, "100,000 x 50,000"},
        {"a crop resized", 8, 8, [](bmpdither_options& o) {
             o.crop_width = o.crop_height = 1, o.resize_width = 90000, o.resize_height = 90000, o.fit = BMPDITHER_FIT_FILL;
         }, "90,000 x 90,000"},
        {"a device's size past the caller's limit", 2, 2, [](bmpdither_options& o) {
             o.device = bmpdither_choice_from_name("device", "thermal-58mm"), o.max_pixels = 1000;
         }, "384 x 384"},
    };
    for (const SCase& c : cases) {
        bmpdither_options o = Defaults();
        c.set(o);
        const SMemoryResult r = InMemory(Picture24(c.width, c.height, 5), &o);
        if (r.code == BMPDITHER_E_UNSUPPORTED && !BuildResizes()) continue;
        EXPECT_EQ(r.code, BMPDITHER_E_TOO_LARGE) << c.what << ": " << r.error.reason;
        const std::string input = std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels";
        EXPECT_NE(std::strstr(r.error.reason, input.c_str()), nullptr) << c.what << ": " << r.error.reason;
        EXPECT_NE(std::strstr(r.error.reason, c.made), nullptr) << c.what << ": " << r.error.reason;
    }
    // at the limit itself the job runs
    bmpdither_options o = Defaults();
    o.resize_width = o.resize_height = 10, o.max_pixels = 100, o.fit = BMPDITHER_FIT_FILL;
    const SMemoryResult r = InMemory(Picture24(3, 3, 5), &o);
    if (r.code != BMPDITHER_E_UNSUPPORTED || BuildResizes()) EXPECT_EQ(r.code, BMPDITHER_OK) << r.error.reason;
}

// What a stage holds (the rotation's and normalize's whole picture, the rows of the resize and
// the sharpening) and the colour plane two planes keep are asked of the memory budget before
// they are allocated: a picture within the pixel limit whose stages would take more is refused
// as too large at once, not left to run out of memory.
TEST(Stages, WhatTheyHoldIsAskedOfTheMemoryBudget) {
    static const uint8_t bwr[] = {0, 0, 0, 255, 255, 255, 255, 0, 0};
    struct SCase {
        const char* what;
        void (*set)(bmpdither_options&);
        const char* holder;  // in the reason
    } cases[] = {
        {"a quarter turn of 2^32 pixels", [](bmpdither_options& o) { o.rotate = 90; }, "rotation"},
        {"a half turn", [](bmpdither_options& o) { o.rotate = 180; }, "rotation"},
        {"normalize", [](bmpdither_options& o) { o.normalize = 1; }, "normalized"},
        {"two planes of a palette", [](bmpdither_options& o) {
             o.colours = bwr, o.colour_count = 3, o.planes = 1, o.format = BMPDITHER_FORMAT_RAW;
             o.method = BMPDITHER_METHOD_FLOYD_STEINBERG;
         }, "colour plane"},
    };
    for (const SCase& c : cases) {
        bmpdither_options o = Defaults();
        o.resize_width = o.resize_height = 65536, o.fit = BMPDITHER_FIT_NONE;  // padding: 2^32 pixels
        o.format = BMPDITHER_FORMAT_PNM;  // BMP's size fields hold less; PNM is in every build
        c.set(o);
        const SMemoryResult r = InMemory(Picture24(1, 1, 5), &o);
        EXPECT_EQ(r.code, BMPDITHER_E_TOO_LARGE) << c.what << ": " << r.error.reason;
        EXPECT_NE(std::strstr(r.error.reason, c.holder), nullptr) << c.what << ": " << r.error.reason;
        EXPECT_NE(std::strstr(r.error.reason, "MiB"), nullptr) << c.what << ": " << r.error.reason;
    }
    // a caller's pixel limit buys its pictures the memory (16 bytes a pixel): the turn runs
    bmpdither_options o = Defaults();
    o.resize_width = 4096, o.resize_height = 8192, o.fit = BMPDITHER_FIT_NONE, o.rotate = 90;
    o.max_pixels = uint64_t{1} << 25, o.method = BMPDITHER_METHOD_THRESHOLD;
    const SMemoryResult r = InMemory(Picture24(1, 1, 5), &o);
    EXPECT_EQ(r.code, BMPDITHER_OK) << r.error.reason;
}

// One rule for every format: a resolution the stages scaled is written where it fits the
// format's fields, and else not at all (never the unscaled value, never a made-up 72 dpi).
TEST(Stages, AResolutionScaledPastTheFieldsIsNoneInEveryFormat) {
    if (!BuildResizes()) GTEST_SKIP() << "this build does not resize";
    const Bytes in = Picture(1, 1, false, Marks, 11811, 11811);  // 300 dpi
    bmpdither_options o = Defaults();
    o.resize_width = 40000, o.resize_height = 1, o.fit = BMPDITHER_FIT_FILL;  // 12,000,000 dpi across
    o.method = BMPDITHER_METHOD_THRESHOLD;
    const SMemoryResult bmp = InMemory(in, &o);
    ASSERT_EQ(bmp.code, BMPDITHER_OK) << bmp.error.reason;
    EXPECT_EQ(Get32(bmp.output, 38), 0u);
    EXPECT_EQ(Get32(bmp.output, 42), 0u);
    o.format = BMPDITHER_FORMAT_PNG;
    const SMemoryResult png = InMemory(in, &o);
    ASSERT_EQ(png.code, BMPDITHER_OK) << png.error.reason;
    EXPECT_EQ(std::search(png.output.begin(), png.output.end(), "pHYs", "pHYs" + 4), png.output.end());
    o.format = BMPDITHER_FORMAT_TIFF;
    const SMemoryResult tiff = InMemory(in, &o);
    ASSERT_EQ(tiff.code, BMPDITHER_OK) << tiff.error.reason;
    ASSERT_EQ(tiff.output[0], 'I') << "read as little-endian";
    const uint32_t ifd = Get32(tiff.output, 4);
    const unsigned entries = tiff.output[ifd] | tiff.output[ifd + 1] << 8;
    for (unsigned i = 0; i < entries; ++i) {
        const size_t at = ifd + 2 + 12 * i;
        const unsigned tag = tiff.output[at] | tiff.output[at + 1] << 8;
        EXPECT_TRUE(tag != 282 && tag != 283 && tag != 296) << "resolution tag " << tag;
    }
    // within the fields the scaled value is written: 300 dpi x 4 across
    o.format = BMPDITHER_FORMAT_BMP, o.resize_width = 4;
    const SMemoryResult fits = InMemory(in, &o);
    ASSERT_EQ(fits.code, BMPDITHER_OK) << fits.error.reason;
    EXPECT_EQ(Get32(fits.output, 38), 47244u);
    EXPECT_EQ(Get32(fits.output, 42), 11811u);
}
