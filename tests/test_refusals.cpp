// Damaged and hostile files are refused with the right kind and reason, before anything is
// allocated for them; a refused load leaves the record as constructed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "BmpCodec.h"
#include "BmpJudge.h"
#include "FormatCodecs.h"
#include "InputFile.h"
#include "support/Run.h"

using namespace testsupport;
using tbd::EStatus;

namespace {

// The starting point for the damaged files: 4 pixels of 3 bytes make 12-byte rows without padding,
// so two rows fill exactly 24 bytes. Each case changes what it needs, so the refusal can be traced
// to that change.
BmpParts Base() {
    BmpParts p;
    p.width = 4;
    p.height = 2;
    p.pixelData = Bytes(24, 0x80);
    return p;
}

// The name is more than a label: the head-judging test looks cases up by it. `make` builds the
// bytes afresh on each call, so the two tests that walk the table do not share a buffer.
struct Hostile {
    const char* name;
    std::function<Bytes()> make;
    EStatus kind;
    const char* reason;  // a part of the reason
};

// Edits the parts before the file is built. Use Patched instead for a value that has to be forced
// into the finished bytes, such as a false header size.
Bytes With(const std::function<void(BmpParts&)>& edit) {
    BmpParts p = Base();
    edit(p);
    return BuildBmp(p);
}

// Overwrites `bytes` bytes at `at`, lowest byte first as BMP stores them: 124 at offset 14 becomes
// 7C 00 00 00 in the header-size field. The range must lie inside `b`; the vector does not grow.
Bytes Patched(Bytes b, size_t at, uint32_t v, int bytes = 4) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// Mask cases list red, green and blue as little-endian words. In the overlapping case 0xF800 and
// 0x0FE0 share bit 0x0800; 0x15 is binary 10101, so its bits have gaps; and {0, 0, 0x1F, 0} is
// 0x1F0000, above the 16 bits of a pixel. In the compressed cases 16384 x 16384 is 2^28 pixels,
// while two data bytes allow no more than the floor of 2^24.
const Hostile kHostile[] = {
    {"empty file", [] { return Bytes{}; }, EStatus::BadPicture, "too short"},
    {"signature only", [] { return Bytes{'B', 'M'}; }, EStatus::BadPicture, "too short"},
    {"no signature", [] { return With([](BmpParts& p) { p.type = 0x4B50; }); }, EStatus::BadPicture, "signature"},
    {"OS/2 bitmap array", [] { return With([](BmpParts& p) { p.type = 0x4142; }); }, EStatus::Unsupported, "OS/2"},
    {"header size 0", [] { return Patched(BuildBmp(Base()), 14, 0); }, EStatus::BadPicture, "header size"},
    {"header size 39", [] { return Patched(BuildBmp(Base()), 14, 39); }, EStatus::BadPicture, "header size"},
    {"header size 66", [] { return Patched(BuildBmp(Base()), 14, 66); }, EStatus::BadPicture, "header size"},
    {"header size 0xFFFFFFFF", [] { return Patched(BuildBmp(Base()), 14, 0xFFFFFFFF); }, EStatus::BadPicture, "header size"},
    {"V5 header cut short", [] { Bytes b = Patched(BuildBmp(Base()), 14, 124); b.resize(60); return b; }, EStatus::BadPicture, "too short"},
    {"negative width", [] { return With([](BmpParts& p) { p.width = -4; }); }, EStatus::BadPicture, "negative width"},
    {"height INT32_MIN", [] { return With([](BmpParts& p) { p.height = INT32_MIN; }); }, EStatus::BadPicture, "height"},
    {"bit count 0", [] { return With([](BmpParts& p) { p.bitCount = 0; }); }, EStatus::BadPicture, "bit count"},
    {"bit count 3", [] { return With([](BmpParts& p) { p.bitCount = 3; }); }, EStatus::BadPicture, "bit count"},
    {"bit count 30000", [] { return With([](BmpParts& p) { p.bitCount = 30000; }); }, EStatus::BadPicture, "bit count"},
    {"bit count 64", [] { return With([](BmpParts& p) { p.bitCount = 64; p.pixelData.resize(64); }); }, EStatus::Unsupported, "64-bit"},
    {"JPEG", [] { return With([](BmpParts& p) { p.compression = 4; p.bitCount = 0; }); }, EStatus::Unsupported, "JPEG"},
    {"PNG", [] { return With([](BmpParts& p) { p.compression = 5; p.bitCount = 0; }); }, EStatus::Unsupported, "PNG"},
    {"CMYK", [] { return With([](BmpParts& p) { p.compression = 11; }); }, EStatus::Unsupported, "CMYK"},
    {"unknown compression", [] { return With([](BmpParts& p) { p.compression = 99; }); }, EStatus::Unsupported, "compression"},
    {"OS/2 Huffman", [] { return With([](BmpParts& p) { p.infoSize = 64; p.compression = 3; p.bitCount = 1; }); }, EStatus::Unsupported, "Huffman"},
    {"OS/2 RLE24", [] { return With([](BmpParts& p) { p.infoSize = 64; p.compression = 4; }); }, EStatus::Unsupported, "RLE24"},
    {"RLE8 at 24 bits", [] { return With([](BmpParts& p) { p.compression = 1; }); }, EStatus::BadPicture, "RLE8"},
    {"RLE4 at 8 bits", [] { return With([](BmpParts& p) { p.compression = 2; p.bitCount = 8; }); }, EStatus::BadPicture, "RLE4"},
    {"RLE top-down", [] { return With([](BmpParts& p) { p.compression = 1; p.bitCount = 8; p.height = -2; p.pixelData = {0, 1}; }); }, EStatus::BadPicture, "top-down"},
    {"bitfields at 24 bits", [] { return With([](BmpParts& p) { p.compression = 3; p.afterHeader = Bytes(12, 0xFF); }); }, EStatus::BadPicture, "bitfields"},
    {"width beyond the limit", [] { return With([](BmpParts& p) { p.width = 3000000; }); }, EStatus::TooLarge, "limit"},
    {"height beyond the limit", [] { return With([](BmpParts& p) { p.height = -2000000; }); }, EStatus::TooLarge, "limit"},
    {"pixels beyond the limit", [] { return With([](BmpParts& p) { p.width = 20000; p.height = 20000; }); }, EStatus::TooLarge, "pixels"},
    {"RLE bomb 100000 x 100000", [] { return With([](BmpParts& p) { p.compression = 1; p.bitCount = 8; p.width = p.height = 100000; p.pixelData = {0, 1}; }); }, EStatus::TooLarge, "limit"},
    // small files that declare huge pictures: at most max(2^24, 1024 per data byte) pixels
    {"RLE4 bomb: 120 bytes, 16384 x 16384", [] { return With([](BmpParts& p) { p.compression = 2; p.bitCount = 4; p.width = p.height = 16384; p.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}}; p.clrUsed = 2; p.pixelData = {0, 1}; }); }, EStatus::TooLarge, "compressed data"},
    {"RLE8 bomb: 1 KB, 16384 x 16384", [] { return With([](BmpParts& p) { p.compression = 1; p.bitCount = 8; p.width = p.height = 16384; p.palette = GrayPalette(); p.pixelData = Bytes(2, 0); p.pixelData[1] = 1; }); }, EStatus::TooLarge, "compressed data"},
    {"truncated pixels", [] { return With([](BmpParts& p) { p.pixelData.resize(13); }); }, EStatus::BadPicture, "past the end"},
    {"size claims 16384 x 16384", [] { return With([](BmpParts& p) { p.width = p.height = 16384; }); }, EStatus::BadPicture, "past the end"},
    {"offset inside the headers", [] { return With([](BmpParts& p) { p.bfOffBits = 20; }); }, EStatus::BadPicture, "overlaps"},
    {"offset past the end", [] { return With([](BmpParts& p) { p.bfOffBits = 5000; }); }, EStatus::BadPicture, "past the end"},
    {"offset 0xFFFFFFFF", [] { return With([](BmpParts& p) { p.bfOffBits = 0xFFFFFFFF; }); }, EStatus::BadPicture, "past the end"},
    {"palette past the end", [] { return With([](BmpParts& p) { p.bitCount = 8; p.clrUsed = 0x7FFFFFFF; }); }, EStatus::BadPicture, "palette"},
    {"8-bit palette missing", [] { return With([](BmpParts& p) { p.bitCount = 8; p.pixelData.resize(8); }); }, EStatus::BadPicture, "palette"},
    {"masks past the end", [] { Bytes b = With([](BmpParts& p) { p.bitCount = 16; p.compression = 3; p.pixelData.clear(); }); b.resize(58); return b; }, EStatus::BadPicture, "masks"},
    {"zero blue mask", [] { return With([](BmpParts& p) { p.bitCount = 16; p.compression = 3; p.afterHeader = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0, 0, 0, 0}; p.pixelData.resize(16); }); }, EStatus::BadPicture, "zero"},
    {"overlapping masks", [] { return With([](BmpParts& p) { p.bitCount = 16; p.compression = 3; p.afterHeader = {0, 0xF8, 0, 0, 0xE0, 0x0F, 0, 0, 0x1F, 0, 0, 0}; p.pixelData.resize(16); }); }, EStatus::BadPicture, "overlap"},
    {"mask not contiguous", [] { return With([](BmpParts& p) { p.bitCount = 16; p.compression = 3; p.afterHeader = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x15, 0, 0, 0}; p.pixelData.resize(16); }); }, EStatus::BadPicture, "contiguous"},
    {"mask wider than the pixel", [] { return With([](BmpParts& p) { p.bitCount = 16; p.compression = 3; p.afterHeader = {0, 0, 0x1F, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}; p.pixelData.resize(16); }); }, EStatus::BadPicture, "wider"},
};

}  // namespace

TEST(Refusals, HostileHeadersAreRefusedWithTheirReason) {
    for (const Hostile& h : kHostile) {
        const Bytes file = h.make();
        tbd::CBMPImage img;
        // The load reports failure as 0. The checks are EXPECTs, so one wrong case does not hide
        // those after it.
        EXPECT_EQ(img.LoadFromMemory(file.data(), file.size()), 0) << h.name;
        EXPECT_EQ(img.GetLastStatus().kind, h.kind) << h.name << ": " << img.GetLastStatus().reason;
        // A fragment is searched for, so the wording around it may change without touching the
        // table.
        EXPECT_NE(std::string(img.GetLastStatus().reason).find(h.reason), std::string::npos)
            << h.name << ": " << img.GetLastStatus().reason;
        // The record stays as constructed.
        EXPECT_FALSE(img.IsLoaded()) << h.name;
        // Width and palette are read directly because a load that failed halfway could report
        // itself as not loaded and still leave fields set.
        EXPECT_EQ(img.m_nWidth, 0) << h.name;
        EXPECT_EQ(img.m_pPalette, nullptr) << h.name;
    }
}

// A stream's first bytes are judged before the rest is read: from its headers alone a BMP is
// refused with the reason the whole file gets, or left to the whole file's reading where the
// reason needs the file's size (truncation, offsets past the end) or the caller's limits; a
// sound file is never refused from its first bytes, however few.
TEST(Refusals, ABmpIsJudgedFromItsHeadersAsTheWholeFileIs) {
    // The names must match the table's spelling exactly, since a name not found here is held to
    // the stricter comparison below. "Width beyond the limit" is absent: that refusal must already
    // come from the head. A new case that depends on the file's length or a caller's pixel limit
    // belongs in this set.
    const std::set<std::string> needTheWhole = {"empty file", "signature only", "offset inside the headers", "pixels beyond the limit", "RLE bomb 100000 x 100000",
                                                "RLE4 bomb: 120 bytes, 16384 x 16384", "RLE8 bomb: 1 KB, 16384 x 16384",
                                                "truncated pixels", "size claims 16384 x 16384", "offset past the end",
                                                "offset 0xFFFFFFFF", "palette past the end", "8-bit palette missing",
                                                "masks past the end", "V5 header cut short"};
    for (const Hostile& h : kHostile) {
        const Bytes file = h.make();
        tbd::CBMPImage img;
        ASSERT_EQ(img.LoadFromMemory(file.data(), file.size()), 0) << h.name;
        // The judge gets at most kJudgedBytes, as a stream's reader would. A shorter file is
        // passed whole, with nothing to tell the judge that it ends there.
        const tbd::CStatus st = tbd::JudgeBmpHead(file.data(), std::min<size_t>(file.size(), tbd::kJudgedBytes));
        if (needTheWhole.count(h.name) != 0) {
            // Here ok means no more than "not refused yet": the load above has already shown that
            // the whole file is refused.
            EXPECT_TRUE(st.ok()) << h.name << ": " << st.reason;
            continue;
        }
        EXPECT_EQ(st.kind, img.GetLastStatus().kind) << h.name;
        // The text is compared in full, not by fragment, so the judge and the loader must give the
        // same words for the same fault.
        EXPECT_STREQ(st.reason, img.GetLastStatus().reason) << h.name;
    }
    const Bytes sound = BuildBmp(Base());
    // Runs from zero bytes up to the complete file, so a head cut in the middle of a field must be
    // left undecided and not refused.
    for (size_t n = 0; n <= sound.size(); ++n) EXPECT_TRUE(tbd::JudgeBmpHead(sound.data(), n).ok()) << n;
    // the suite's files, good, questionable and bad: a head refused only as its file is
    for (const char* sub : {"g", "q", "b"}) {
        const std::string dir = std::string(TBD_BMPSUITE_DIR) + "/" + sub;
        std::error_code ec;
        // With an error code, a folder that cannot be opened gives an empty iteration and no
        // exception, so nothing is compared for it.
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const tbd::CStatus st = tbd::JudgeBmpHead(file.data(), std::min<size_t>(file.size(), tbd::kJudgedBytes));
            // The check runs one way: a head that passes says nothing about the file, while a head
            // that is refused must belong to a file the loader refuses for the same reason.
            if (st.ok()) continue;
            tbd::CBMPImage img;
            EXPECT_EQ(img.LoadFromMemory(file.data(), file.size()), 0) << e.path();
            EXPECT_STREQ(st.reason, img.GetLastStatus().reason) << e.path();
        }
    }
}

TEST(Refusals, EveryTruncationOfAValidFileIsRefusedCleanly) {
    BmpParts p;
    p.width = 5;
    p.height = 3;
    p.bitCount = 8;
    p.palette = GrayPalette();
    p.pixelData = PadRows(NoiseBytes(15, 9), 5, 3);
    // Three rows of 5 pixels are stored as 8 bytes each, so the file ends with 3 filler bytes. The
    // first loop adds 3 to `n` on the left to avoid an unsigned subtraction, and covers the
    // lengths that lose at least one pixel byte or more.
    const Bytes full = BuildBmp(p);
    // Only the last row's padding (3 bytes) may be missing.
    for (size_t n = 0; n + 3 < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
        const RunResult r = DitherInMemory(cut);
        // A cut at any of these lengths must count as a damaged picture, not as an unsupported or
        // too large one, whichever header, palette or pixel byte comes last.
        EXPECT_EQ(r.status.kind, EStatus::BadPicture) << n;
    }
    // The four lengths left, from no filler in the last row to the full file, hold every pixel and
    // must be accepted.
    for (size_t n = full.size() - 3; n <= full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
        EXPECT_TRUE(DitherInMemory(cut).status.ok()) << n;
    }
}

TEST(Refusals, FieldsAReaderMayIgnoreAreIgnored) {
    // Wrong bfSize, biSizeImage, densities and planes do not stop a sound decoding.
    const RunResult good = DitherInMemory(BuildBmp(Base()));
    ASSERT_TRUE(good.status.ok());
    // The values are extreme as well as wrong: a size smaller than the headers, a negative density
    // and INT32_MIN, so code that negates or adds to them before ignoring them would be exercised.
    const RunResult odd = DitherInMemory(With([](BmpParts& p) {
        p.bfSize = 3;
        p.sizeImage = 0x7FFFFFFF;
        p.xppm = -1;
        p.yppm = INT32_MIN;
        p.planes = 30000;
    }));
    ASSERT_TRUE(odd.status.ok()) << odd.status.reason;
    // Just the pixels are compared, because the densities are carried into the output and the two
    // headers therefore differ.
    EXPECT_EQ(OutputPixels(odd.output), OutputPixels(good.output));
    EXPECT_EQ(Get16(odd.output, 26), 1);  // a valid plane count is written
}

TEST(Refusals, PicturesWithoutPixelsAreRefusedByTheFormatReaders) {
    // An empty picture is no picture: refused with a reason, never an empty output.
    for (const std::string file : {"P5\n0 0\n255\n", "P5 7 0 255\n", "P4 0 3\n", "P1\n0 0\n",
                                   "P7\nWIDTH 0\nHEIGHT 4\nDEPTH 1\nMAXVAL 255\nENDHDR\n"}) {
        // The source is given a pointer into `file`, which the loop holds as its own string for
        // the whole pass.
        tbd::CMemorySource src(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        tbd::SGrayPlane plane;
        const tbd::CStatus st = testsupport::ReadPnm(src, tbd::SReadOptions{}, plane);
        EXPECT_EQ(st.kind, EStatus::BadPicture) << file;
        EXPECT_NE(std::string(st.reason).find("no pixels"), std::string::npos) << file << ": " << st.reason;
        // The plane must stay without a buffer, so a caller that looks at it after a refusal finds
        // no pixels.
        EXPECT_EQ(plane.pixels, nullptr) << file;
    }
    // BMP too, in the engine; the module keeps taking them as it always has
    const struct {
        // The rows cover a zero width, a zero height, both at once, and a zero width with a
        // top-down height, at three bit counts.
        int32_t width, height;
        uint16_t bitCount;
    } bmps[] = {{0, 8, 24}, {8, 0, 24}, {0, -3, 8}, {0, 0, 1}};
    for (const auto& c : bmps) {
        const Bytes file = With([&](BmpParts& p) {
            p.width = c.width;
            p.height = c.height;
            p.bitCount = c.bitCount;
            // The pixel bytes from Base have to go, as there are no pixels to hold. Indexed cases
            // then get a full palette, 2 entries for 1 bit and 256 for 8, so that a missing
            // palette cannot be the reason for the refusal.
            p.pixelData.clear();
            if (c.bitCount <= 8) p.palette.assign(size_t{1} << c.bitCount, {0, 0, 0, 0});
        });
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height);
        tbd::CMemorySource src(file.data(), file.size());
        std::unique_ptr<tbd::CRowReader> rows;
        const tbd::CStatus st = tbd::OpenBmpRows(src, tbd::SReadOptions{}, rows);
        EXPECT_EQ(st.kind, EStatus::BadPicture) << name;
        EXPECT_NE(std::string(st.reason).find("no pixels"), std::string::npos) << name << ": " << st.reason;
        // A refused open must hand back no reader; the pointer is what a caller would use next.
        EXPECT_EQ(rows, nullptr) << name;
        // The same bytes must still succeed through DitherInMemory, which writes headers and a
        // palette for them. The two entry points differ on purpose, so a shared check for empty
        // pictures would break one of them.
        EXPECT_TRUE(DitherInMemory(file).status.ok()) << name;
    }
}

TEST(Refusals, NoInputCostsMoreMemoryThanItsSizeAllows) {
    // max(256 MiB, 1024 x the input's bytes), or 16 bytes for each pixel a caller allows.
    constexpr uint64_t MiB = uint64_t{1} << 20;
    // `maxPixels` 0 means that the caller set no limit of its own; `bytes` is the amount of memory
    // asked for.
    struct Case { uint64_t maxPixels, inputBytes, bytes; bool ok; };
    // Limits are tried at the last byte allowed and one beyond. 165 input bytes earn 168960, so
    // the 256 MiB floor applies; 300 << 10 bytes times 1024 is exactly 300 MiB; 2^30 pixels at 16
    // bytes are 16 GiB; 1000 pixels stay under the floor. In the last row a wrapped product would
    // be 2^64 - 1024, less than the amount asked for, so the case would fail unless the
    // multiplication is guarded.
    const Case cases[] = {
        {0, 165, 256 * MiB, true},
        {0, 165, 256 * MiB + 1, false},
        {0, 300 << 10, 300 * MiB, true},
        {0, 300 << 10, 300 * MiB + 1, false},
        {uint64_t{1} << 30, 165, uint64_t{16} << 30, true},  // the caller's limit: its choice
        {uint64_t{1} << 30, 165, (uint64_t{16} << 30) + 1, false},
        {1000, 165, 256 * MiB, true},  // a smaller limit keeps the floor
        {0, UINT64_MAX / 2, UINT64_MAX, true},  // no overflow
    };
    for (const Case& c : cases) {
        const tbd::CStatus st = tbd::CheckMemory(tbd::SLimits::WithMaxPixels(c.maxPixels), c.inputBytes, c.bytes, "it");
        EXPECT_EQ(st.ok(), c.ok) << c.maxPixels << " " << c.inputBytes << " " << c.bytes;
        // The kind and wording are checked on refusals alone, since an accepted request carries no
        // reason to compare.
        if (!c.ok) {
            EXPECT_EQ(st.kind, EStatus::TooLarge);
            EXPECT_NE(std::string(st.reason).find("more memory than"), std::string::npos) << st.reason;
        }
    }
}
