// The engine's C API from a caller's side: its defaults against the module over the BMP
// suite, options of older callers, memory and raw pixel calls, and failures with their codes,
// subjects and reasons.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstddef>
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

// A caller built against an older, shorter options struct: the fields past its size are not
// read, whatever bytes lie there.
TEST(Engine, OptionsPastTheCallersSizeAreNotRead) {
    const Bytes in = Picture24(29, 13, 3);
    const SMemoryResult plain = InMemory(in);
    ASSERT_EQ(plain.code, BMPDITHER_OK);

    bmpdither_options o;
    std::memset(&o, 0x7F, sizeof o);  // garbage everywhere
    o.size = offsetof(bmpdither_options, method);
    o.max_pixels = 0;
    EXPECT_EQ(InMemory(in, &o).output, plain.output);

    bmpdither_options init;
    bmpdither_options_init(&init);
    EXPECT_EQ(init.size, sizeof init);
    EXPECT_EQ(InMemory(in, &init).output, plain.output);
    init.method = BMPDITHER_METHOD_ATKINSON;
    EXPECT_NE(InMemory(in, &init).output, plain.output);

    bmpdither_options bad;
    bmpdither_options_init(&bad);
    bad.method = 99;
    const SMemoryResult r = InMemory(in, &bad);
    EXPECT_EQ(r.code, BMPDITHER_E_UNSUPPORTED);
    EXPECT_NE(std::strstr(r.error.reason, "method"), nullptr) << r.error.reason;
}

TEST(Engine, FailuresCarryCodeSubjectAndReason) {
    struct SCase {
        const char* what;
        Bytes input;
        int code;
    } cases[] = {
        {"not a picture", Bytes{'h', 'e', 'l', 'l', 'o'}, BMPDITHER_E_NOT_BMP},
        {"empty", Bytes{}, BMPDITHER_E_NOT_BMP},
        {"truncated", Picture24(8, 8, 1), BMPDITHER_E_NOT_BMP},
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

    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 999}) EXPECT_GT(std::strlen(bmpdither_strerror(code)), 5u) << code;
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
    EXPECT_EQ(bmpdither_pixels(gray.data(), 42, w, h, w, nullptr, out.data(), w, &e), BMPDITHER_E_UNSUPPORTED);
    EXPECT_EQ(bmpdither_pixels(gray.data(), BMPDITHER_PIXELS_RGB24, w, h, w, nullptr, out.data(), w, &e),
              BMPDITHER_E_INTERNAL) << "a stride shorter than a row";
    EXPECT_EQ(bmpdither_pixels(nullptr, BMPDITHER_PIXELS_GRAY8, 0, h, 0, nullptr, nullptr, 0, &e), BMPDITHER_OK)
        << "no pixels: nothing to do";
    EXPECT_EQ(bmpdither_pixels(nullptr, BMPDITHER_PIXELS_GRAY8, w, h, w, nullptr, out.data(), w, &e), BMPDITHER_E_INTERNAL);
}

TEST(Engine, MethodAndFormatTables) {
    ASSERT_EQ(bmpdither_method_count(), 17);
    for (int m = 0; m < bmpdither_method_count(); ++m) {
        EXPECT_EQ(bmpdither_method_from_name(bmpdither_method_name(m)), m);
        EXPECT_GT(std::strlen(bmpdither_method_description(m)), 10u);
    }
    EXPECT_STREQ(bmpdither_method_name(BMPDITHER_METHOD_BAYER8), "bayer8");
    EXPECT_EQ(bmpdither_method_from_name("nonesuch"), -1);
    EXPECT_EQ(bmpdither_method_name(17), nullptr);
    EXPECT_TRUE(bmpdither_can_read(BMPDITHER_FORMAT_BMP) && bmpdither_can_write(BMPDITHER_FORMAT_BMP));
    EXPECT_FALSE(bmpdither_can_write(BMPDITHER_FORMAT_JPEG));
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
              BMPDITHER_E_NOT_BMP);
    EXPECT_EQ(e.subject, BMPDITHER_SUBJECT_INPUT);
    EXPECT_EQ(ReadFile(dir / "out.bmp"), before);
    EXPECT_EQ(bmpdither_memory_to_file(nullptr, 4, (dir / "x.bmp").c_str(), nullptr, &e), BMPDITHER_E_INTERNAL);
    EXPECT_EQ(bmpdither_memory_to_file(picture.data(), picture.size(), "", nullptr, &e), BMPDITHER_E_INVALID_PATH);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.bmp", "out.bmp", "out.pbm", "ref-out.bmp", "ref-out.pbm"}));
}
