// The exported call: result codes, what it leaves on disk, paths, outputs that are links,
// pipes or full disks, and many threads at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "TarvoskBMPDithering.h"
#include "support/Run.h"
#include "support/TempDir.h"

using namespace testsupport;

namespace {

// The converted paths are temporaries that last until the full expression ends, so both pointers
// stay valid throughout the call.
int32_t Dither(const std::string& in, const std::string& out) {
    return BMPDitherDLL(U16(in).c_str(), U16(out).c_str());
}

// Runs fn in a child process and returns its exit status (for limits that must not touch
// the test process itself).
int InChild(const std::function<int()>& fn) {
    // Output still in the stdio buffers would be copied into the child by fork and could then
    // appear twice.
    fflush(nullptr);
    const pid_t pid = fork();
    // _exit ends the child without running exit handlers or the destructors of the objects it
    // shares with the test, which stay the parent's business. The status keeps just the low 8 bits
    // of fn's result.
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 plus the signal's number, as shells do: 137 for signal
    // 9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Gives each test a folder of its own with in.bmp in it, and the bytes that the in-memory call
// makes of the same picture, which the exported call must reproduce. If the assertion in SetUp
// fails, the test body does not run.
class DllTest : public ::testing::Test {
protected:
    void SetUp() override {
        input = Picture24(37, 11, 1);
        WriteFile(dir / "in.bmp", input);
        expected = DitherInMemory(input).output;
        ASSERT_FALSE(expected.empty());
    }
    TempDir dir;
    Bytes input, expected;
};

}  // namespace

TEST_F(DllTest, WritesTheDitheredPictureAndReturns999) {
    EXPECT_EQ(Dither(dir / "in.bmp", dir / "out.bmp"), BMPDITHER_OK);
    EXPECT_EQ(ReadFile(dir / "out.bmp"), expected);
    // Comparing the whole listing also shows that no temporary file stays behind.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.bmp", "out.bmp"}));
}

TEST_F(DllTest, EveryFailureHasItsCodeAndWritesNothing) {
    WriteFile(dir / "text.bmp", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!'});
    BmpParts deep;
    deep.bitCount = 64;
    deep.pixelData = Bytes(8, 1);
    WriteFile(dir / "deep.bmp", BuildBmp(deep));
    BmpParts big;
    // 3,000,000 x 2,000,000 is 6 * 10^12 pixels, so the declared size alone is a reason to refuse
    // the picture.
    big.width = 3000000;
    big.height = 2000000;
    WriteFile(dir / "big.bmp", BuildBmp(big));
    // The folder serves both as an input and as an output, and the two uses must give different
    // codes.
    mkdir((dir / "folder").c_str(), 0700);

    const std::string out = dir / "out.bmp";
    struct Case { std::string in, out; int32_t code; };
    const Case cases[] = {
        {"", out, BMPDITHER_E_INVALID_PATH},
        {dir / "in.bmp", "", BMPDITHER_E_INVALID_PATH},
        {dir / "missing.bmp", out, BMPDITHER_E_OPEN_INPUT},
        {dir / "folder", out, BMPDITHER_E_OPEN_INPUT},
        {dir / "text.bmp", out, BMPDITHER_E_NOT_BMP},
        {dir / "deep.bmp", out, BMPDITHER_E_UNSUPPORTED},
        {dir / "big.bmp", out, BMPDITHER_E_TOO_LARGE},
        {dir / "in.bmp", dir / "no/such/folder/out.bmp", BMPDITHER_E_WRITE_OUTPUT},
        {dir / "in.bmp", dir / "folder", BMPDITHER_E_WRITE_OUTPUT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dither(c.in, c.out), c.code) << c.in << " -> " << c.out;
        EXPECT_FALSE(Exists(out)) << c.in;
    }
    // The inputs and the folder are still there and nothing was added, which also covers the cases
    // whose output is not out.bmp.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"big.bmp", "deep.bmp", "folder", "in.bmp", "text.bmp"}));
}

TEST_F(DllTest, NullAndUndecodablePathsAreInvalid) {
    const std::u16string in = U16(dir / "in.bmp"), out = U16(dir / "out.bmp");
    EXPECT_EQ(BMPDitherDLL(nullptr, out.c_str()), BMPDITHER_E_INVALID_PATH);
    EXPECT_EQ(BMPDitherDLL(in.c_str(), nullptr), BMPDITHER_E_INVALID_PATH);
    EXPECT_EQ(BMPDitherDLL(nullptr, nullptr), BMPDITHER_E_INVALID_PATH);
    // These are the first and last high surrogates and the first and last low ones. None is valid
    // alone, whether it ends the path or stands before an ordinary character.
    for (char16_t lone : {char16_t(0xD800), char16_t(0xDBFF), char16_t(0xDC00), char16_t(0xDFFF)}) {
        EXPECT_EQ(BMPDitherDLL(in.c_str(), (out + lone).c_str()), BMPDITHER_E_INVALID_PATH);
        EXPECT_EQ(BMPDitherDLL((in + lone + u"x").c_str(), out.c_str()), BMPDITHER_E_INVALID_PATH);
    }
    EXPECT_FALSE(Exists(dir / "out.bmp"));
}

TEST_F(DllTest, NamesOutsideAsciiIncludingSurrogatePairs) {
    const std::string name = "gr\xC3\xBC\xC3\x9F-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x98\x80.bmp";  // grüß-日本-😀
    const std::u16string wide = U16(dir / name);
    // The emoji, U+1F600, becomes D83D DE00 in UTF-16. Without this check, a conversion that lost
    // the pair could leave the test with nothing to prove.
    ASSERT_NE(wide.find(char16_t(0xD83D)), std::u16string::npos);  // a real surrogate pair
    ASSERT_EQ(BMPDitherDLL(U16(dir / "in.bmp").c_str(), wide.c_str()), BMPDITHER_OK);
    EXPECT_EQ(ReadFile(dir / name), expected);
    ASSERT_EQ(BMPDitherDLL(wide.c_str(), U16(dir / "again.bmp").c_str()), BMPDITHER_OK);  // read back by that name
}

TEST_F(DllTest, FailedCallLeavesAnExistingOutputUntouched) {
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(dir / "out.bmp", old);
    // The pixels alone need 1232 bytes: 37 * 3 = 111 a row, padded to 112, times 11. The first 200
    // bytes therefore start like a BMP but run out of rows.
    WriteFile(dir / "bad.bmp", Bytes(input.begin(), input.begin() + 200));  // truncated
    EXPECT_EQ(Dither(dir / "bad.bmp", dir / "out.bmp"), BMPDITHER_E_NOT_BMP);
    EXPECT_EQ(ReadFile(dir / "out.bmp"), old);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"bad.bmp", "in.bmp", "out.bmp"}));
}

TEST_F(DllTest, SamePathReplacesTheInputWithItsDitheredVersion) {
    // The picture must be read in full before its own file is replaced, or the output would differ
    // from the expected bytes.
    EXPECT_EQ(Dither(dir / "in.bmp", dir / "in.bmp"), BMPDITHER_OK);
    EXPECT_EQ(ReadFile(dir / "in.bmp"), expected);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.bmp"}));
}

TEST_F(DllTest, ReplacedFileKeepsItsPermissions) {
    WriteFile(dir / "out.bmp", {1, 2, 3});
    // chmod sets the mode exactly, whereas the mode of a newly created file also depends on the
    // process's umask.
    chmod((dir / "out.bmp").c_str(), 0640);
    ASSERT_EQ(Dither(dir / "in.bmp", dir / "out.bmp"), BMPDITHER_OK);
    struct stat st {};
    stat((dir / "out.bmp").c_str(), &st);
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DllTest, DiskFullKeepsTheOldFileAndLeavesNoTemporary) {
    const Bytes old(100, 'x');
    WriteFile(dir / "out.bmp", old);
    // The limit is set in a child because a lowered hard limit cannot be raised again without
    // privilege and would hold for the tests that follow.
    const int code = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        // The output is an 8-bit BMP: 54 bytes of headers, 1024 of palette and 11 rows of 37
        // pixels padded to 40, 1518 in total. A limit of 1200 therefore stops the write partway.
        struct rlimit lim {1200, 1200};  // the output needs 1518 bytes
        setrlimit(RLIMIT_FSIZE, &lim);
        return Dither(dir / "in.bmp", dir / "out.bmp");
    });
    EXPECT_EQ(code, BMPDITHER_E_WRITE_OUTPUT);
    EXPECT_EQ(ReadFile(dir / "out.bmp"), old);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.bmp", "out.bmp"}));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
// Limiting the address space does not work under AddressSanitizer, which reserves a huge range for
// its shadow memory. This branch is for compilers without __has_feature.
#define TBD_CAN_LIMIT_MEMORY 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer)
// Where __has_feature exists, it is asked in a nested condition, because a compiler without it
// could not parse the call.
#define TBD_CAN_LIMIT_MEMORY 1
#endif
#endif

#ifdef TBD_CAN_LIMIT_MEMORY
TEST_F(DllTest, APictureLargerThanTheProcessMayHoldIsStreamed) {
    // A valid RLE8 picture of 16384 x 16384 with just enough stream bytes for its size
    // (one-pixel runs that fill the first row, the rest clipped at its end): a 257 KiB file
    // that would need 256 MiB held whole, in a process allowed far less. (Allocation failures
    // themselves are swept in the write-path test.)
    BmpParts p;
    p.width = p.height = 16384;
    p.bitCount = 8;
    p.compression = 1;
    p.palette = GrayPalette();
    // 131072 pairs of two bytes are 256 KiB. The first 16384 one-pixel runs fill the row.
    for (int i = 0; i < 131072; ++i) p.pixelData.insert(p.pixelData.end(), {1, 7});
    // The pair 0, 1 is RLE8's end of bitmap.
    p.pixelData.insert(p.pixelData.end(), {0, 1});
    WriteFile(dir / "rle.bmp", BuildBmp(p));
    constexpr int kLimitNotEnforced = 77;
    const int code = InChild([&] {
        struct rlimit lim {200u << 20, 200u << 20};
        setrlimit(RLIMIT_AS, &lim);
        // Emulators such as qemu-user do not enforce the limit on their guest.
        void* probe = std::malloc(size_t{300} << 20);
        // The limit is 200 MiB, so 300 MiB can be had only where it is not enforced. The block
        // needs no free, as the child ends here.
        if (probe != nullptr) return kLimitNotEnforced;
        return Dither(dir / "rle.bmp", dir / "out.bmp");
    });
    // The skip has to be declared in the parent, since the child can hand back nothing but its
    // status.
    if (code == kLimitNotEnforced) GTEST_SKIP() << "RLIMIT_AS is not enforced here";
    EXPECT_EQ(code, BMPDITHER_OK & 0xFF);  // an exit status keeps the low byte
    ASSERT_EQ(Dither(dir / "rle.bmp", dir / "unlimited.bmp"), BMPDITHER_OK);
    EXPECT_EQ(ReadFile(dir / "out.bmp"), ReadFile(dir / "unlimited.bmp"));
}
#endif

TEST_F(DllTest, SymbolicLinkOutputUpdatesItsTargetAndStaysALink) {
    WriteFile(dir / "target.bmp", {1});
    // A relative target is looked up from the link's own folder, not from the working directory,
    // so both targets lie in dir. The second does not exist yet and must be created through its
    // link.
    ASSERT_EQ(symlink("target.bmp", (dir / "link.bmp").c_str()), 0);
    ASSERT_EQ(symlink("created.bmp", (dir / "dangling.bmp").c_str()), 0);
    ASSERT_EQ(Dither(dir / "in.bmp", dir / "link.bmp"), BMPDITHER_OK);
    ASSERT_EQ(Dither(dir / "in.bmp", dir / "dangling.bmp"), BMPDITHER_OK);
    for (const char* link : {"link.bmp", "dangling.bmp"}) {
        struct stat st {};
        // lstat describes the link itself; stat would follow it and report a regular file even if
        // the link had been replaced by one.
        lstat((dir / link).c_str(), &st);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
        EXPECT_EQ(ReadFile(dir / link), expected) << link;
    }
    EXPECT_EQ(ReadFile(dir / "target.bmp"), expected);
    EXPECT_EQ(ReadFile(dir / "created.bmp"), expected);
}

TEST_F(DllTest, PipeOutputIsWrittenThroughAndStaysAPipe) {
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes got;
    // Opening a named pipe waits for the other end, so the reader needs its own thread. It
    // finishes when the writer closes the pipe, and got may be looked at after the join.
    std::thread reader([&] { got = ReadFile(fifo); });
    const int32_t code = Dither(dir / "in.bmp", fifo);
    reader.join();
    EXPECT_EQ(code, BMPDITHER_OK);
    EXPECT_EQ(got, expected);
    struct stat st {};
    lstat(fifo.c_str(), &st);
    // Renaming a finished temporary over the path would have left a regular file here.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(DllTest, PipeInputIsReadToItsEnd) {
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A pipe has no size to ask for and cannot be rewound, so the picture must be taken in one
    // pass while this thread feeds it.
    std::thread writer([&] { WriteFile(fifo, input); });
    const int32_t code = Dither(fifo, dir / "out.bmp");
    writer.join();
    EXPECT_EQ(code, BMPDITHER_OK);
    EXPECT_EQ(ReadFile(dir / "out.bmp"), expected);
}

TEST_F(DllTest, ManyThreadsGiveTheSameBytesAsOne) {
    constexpr int kThreads = 8;
    std::vector<Bytes> want(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Sizes and seeds differ from thread to thread (50 x 40 and 100, then 51 x 41 and 101), so
        // state shared between calls would show up as wrong bytes.
        const Bytes in = Picture24(50 + t, 40 + t, static_cast<uint32_t>(100 + t));
        WriteFile(dir / ("t" + std::to_string(t) + ".bmp"), in);
        want[static_cast<size_t>(t)] = DitherInMemory(in).output;
    }
    std::vector<std::thread> threads;
    // A thread adds to its own element alone, so no lock is needed; the counts are read after the
    // joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                // A thread keeps one output name for its ten rounds, so after the first round the
                // call replaces an existing file while the other threads write theirs.
                const std::string out = dir / ("o" + std::to_string(t) + ".bmp");
                if (Dither(dir / ("t" + std::to_string(t) + ".bmp"), out) != BMPDITHER_OK ||
                    ReadFile(out) != want[static_cast<size_t>(t)])
                    ++failures[static_cast<size_t>(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << t;
}
