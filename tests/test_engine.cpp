// The engine's C API from a caller's side: its defaults against the module over the BMP
// suite, options of older callers, memory and raw pixel calls, and failures with their codes,
// subjects and reasons.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TarvoskBMPDithering.h"
#include "bmpdither.h"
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

// Every method number of the header names the method the library runs under that number, and
// the library has no method the header does not name.
TEST(Engine, MethodNumbersAndNames) {
    static const struct {
        int number;
        const char* name;
    } kMethods[] = {
        {BMPDITHER_METHOD_BAYER8, "bayer8"},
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
    EXPECT_EQ(bmpdither_method_name(-1), nullptr);
    EXPECT_STREQ(bmpdither_version(), BMPDITHER_VERSION_STRING);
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
        {"depth", [](bmpdither_options& o) { o.depth = 4; }, BMPDITHER_E_BAD_OPTION},
        {"format", [](bmpdither_options& o) { o.format = 77; }, BMPDITHER_E_BAD_OPTION},
        {"background", [](bmpdither_options& o) { o.background = 2; }, BMPDITHER_E_BAD_OPTION},
        {"JPEG", [](bmpdither_options& o) { o.format = BMPDITHER_FORMAT_JPEG; }, BMPDITHER_E_UNSUPPORTED},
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
