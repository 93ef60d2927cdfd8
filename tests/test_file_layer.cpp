// The file layer through its own interface, on every platform (under Wine for Windows): the
// output policy (new files, replacement, failures that leave the old file and no temporary
// file, read-only outputs, the same file in and out) and input files with the system's reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "InputFile.h"
#include "NativePath.h"
#include "OutputFile.h"
#include "ReadAhead.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace tbd;

namespace {

class FileLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tbd-file-layer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    static NativePath Native(const fs::path& p) { return p.native(); }

    static std::string Read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream f(p, std::ios::binary);
        f << bytes;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// Writes `bytes` in two pieces, or fails (by status or by throwing) after the first.
CStatus Produce(const NativePath& path, const std::string& bytes, int failHow = 0) {
    auto produce = [&](CByteSink& sink) -> CStatus {
        const size_t half = bytes.size() / 2;
        if (!sink.Write(reinterpret_cast<const uint8_t*>(bytes.data()), half))
            return CStatus::Fail(EStatus::WriteOutput, "write");
        if (failHow == 1) return CStatus::Fail(EStatus::OutOfMemory, "the producer gave up");
        if (failHow == 2) throw std::runtime_error("the producer threw");
        if (!sink.Write(reinterpret_cast<const uint8_t*>(bytes.data()) + half, bytes.size() - half))
            return CStatus::Fail(EStatus::WriteOutput, "write");
        return CStatus::Success();
    };
    return WriteOutputFile(path, ProduceBytes(produce));
}

}  // namespace

TEST_F(FileLayerTest, NewAndReplacedFilesHoldEveryByte) {
    const std::string big(3 << 20, 'x');  // several buffers' worth
    EXPECT_TRUE(Produce(Native(dir / "new.bmp"), big).ok());
    EXPECT_EQ(Read(dir / "new.bmp"), big);
    Write(dir / "old.bmp", "old contents");
    EXPECT_TRUE(Produce(Native(dir / "old.bmp"), "new contents").ok());
    EXPECT_EQ(Read(dir / "old.bmp"), "new contents");
    EXPECT_EQ(Names(), (std::vector<std::string>{"new.bmp", "old.bmp"}));
}

TEST_F(FileLayerTest, AFailedProducerLeavesTheOldFileAndNoTemporary) {
    Write(dir / "out.bmp", "precious");
    for (int how : {1, 2}) {
        const CStatus st = Produce(Native(dir / "out.bmp"), "replacement", how);
        EXPECT_FALSE(st.ok()) << how;
        EXPECT_EQ(Read(dir / "out.bmp"), "precious") << how;
        EXPECT_EQ(Names(), std::vector<std::string>{"out.bmp"}) << how;
    }
    EXPECT_FALSE(Produce(Native(dir / "never.bmp"), "x", 1).ok());
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bmp"});
}

TEST_F(FileLayerTest, RefusalsCarryTheReason) {
    // a missing folder: the system's own words
    CStatus st = Produce(Native(dir / "no" / "such" / "out.bmp"), "x");
    EXPECT_EQ(st.kind, EStatus::WriteOutput);
    EXPECT_NE(std::string(st.reason).find("cannot create the output"), std::string::npos) << st.reason;
    // a folder is not replaced
    fs::create_directories(dir / "folder");
    EXPECT_FALSE(Produce(Native(dir / "folder"), "x").ok());
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // a read-only file is refused and kept, for every caller: root too
    Write(dir / "ro.bmp", "keep me");
    fs::permissions(dir / "ro.bmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    st = Produce(Native(dir / "ro.bmp"), "x");
    EXPECT_EQ(st.kind, EStatus::WriteOutput);
    EXPECT_NE(std::string(st.reason).find("read-only"), std::string::npos) << st.reason;
    EXPECT_EQ(Read(dir / "ro.bmp"), "keep me");
}

TEST_F(FileLayerTest, TheSameFileInAndOut) {
    Write(dir / "same.bmp", "original bytes");
    std::unique_ptr<CByteSource> in;
    ASSERT_TRUE(OpenInputFile(Native(dir / "same.bmp"), in).ok());
    std::string copied(static_cast<size_t>(in->Size()), '\0');
    ASSERT_TRUE(in->ReadAt(0, reinterpret_cast<uint8_t*>(&copied[0]), copied.size()));
    EXPECT_TRUE(Produce(Native(dir / "same.bmp"), copied + " and more").ok());
    EXPECT_EQ(Read(dir / "same.bmp"), "original bytes and more");
}

TEST_F(FileLayerTest, InputsWithTheSystemsReason) {
    std::unique_ptr<CByteSource> in;
    CStatus st = OpenInputFile(Native(dir / "missing.bmp"), in);
    EXPECT_EQ(st.kind, EStatus::OpenInput);
    EXPECT_NE(st.system, SystemError{0}) << st.reason;
    EXPECT_NE(std::string(st.reason).find(": "), std::string::npos) << st.reason;
    st = OpenInputFile(Native(dir), in);
    EXPECT_EQ(st.kind, EStatus::OpenInput) << "a folder is not an input";
    const fs::path odd = dir / fs::u8path(u8"B\u00e4r \u4e2d.bmp");  // a name beyond any code page
    Write(odd, "bytes");
    ASSERT_TRUE(OpenInputFile(Native(odd), in).ok());
    EXPECT_EQ(in->Size(), 5u);
    EXPECT_TRUE(Produce(Native(dir / fs::u8path(u8"\u00e4-out.bmp")), "x").ok());
}

#if !defined(_WIN32)
// A pipe is judged by its first bytes before it is read to its end: a refusal stops the reading
// (so that gigabytes of zeros cost no more than their first block), an acceptance reads it all.
TEST_F(FileLayerTest, APipeIsJudgedByItsFirstBytes) {
    struct Case { std::string bytes; bool accept; };
    const Case cases[] = {
        {std::string(1000000, 'z'), false},  // many reads' worth
        {"BM" + std::string(100000, '\0'), true},
        {"P5", false},  // shorter than a head: judged at its end
        {"", false},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&] {
            for (size_t at = 0; at < c.bytes.size();) {
                const ssize_t n = write(fds[1], c.bytes.data() + at, c.bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            close(fds[1]);
        });
        size_t calls = 0, seen = 0;
        auto judge = [&](const uint8_t* head, size_t n) {
            ++calls;
            seen = n;
            return c.accept ? CStatus::Success() : CStatus::Fail(EStatus::BadPicture, "not a picture");
        };
        const InputJudge ref(judge);
        std::unique_ptr<CByteSource> in;
        const CStatus st = OpenInputFile(Native("/dev/fd/" + std::to_string(fds[0])), in, &ref);
        // what the reader left in the pipe, drained so that the writer can finish
        size_t left = 0;
        char buf[65536];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) left += static_cast<size_t>(n);
        writer.join();
        close(fds[0]);
        EXPECT_EQ(calls, 1u) << c.bytes.size();
        EXPECT_TRUE(seen >= kJudgedBytes || seen == c.bytes.size()) << seen;
        if (c.accept) {
            ASSERT_TRUE(st.ok()) << st.reason;
            EXPECT_EQ(in->Size(), c.bytes.size());
        } else {
            EXPECT_EQ(st.kind, EStatus::BadPicture);
            EXPECT_EQ(in, nullptr);
            EXPECT_EQ(seen + left, c.bytes.size()) << "the judge saw what was read, no more was read";
            if (c.bytes.size() > 500000) {
                EXPECT_LT(seen, size_t{1} << 17);
            }
        }
    }
}
#endif

namespace {

// Bytes in memory that a reader cannot see as memory, counting its reads: as a file is read.
class CCountedSource final : public tbd::CByteSource {
public:
    explicit CCountedSource(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        ++reads;
        if (offset > m_bytes.size() || m_bytes.size() - offset < n) return false;
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, dst);
        return true;
    }
    int reads = 0;

private:
    const std::vector<uint8_t>& m_bytes;
};

}  // namespace

// Small reads in order are served from one large read; reads across the window's end, back
// before it, larger than it, at the end and past it give the bytes or fail as the source does.
TEST(ReadAhead, ServesSmallReadsFromLargeOnesAndKeepsEveryByte) {
    const size_t window = tbd::CReadAhead::kWindow;
    std::vector<uint8_t> bytes(window * 3 + 1234);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    CCountedSource inner(bytes);
    tbd::CReadAhead ahead(inner);
    std::vector<uint8_t> got(window + 10);
    uint64_t at = 0;
    for (; at + 3000 <= window; at += 3000) {
        ASSERT_TRUE(ahead.ReadAt(at, got.data(), 3000));
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + 3000, bytes.begin() + static_cast<std::ptrdiff_t>(at)));
    }
    EXPECT_EQ(inner.reads, 1);
    const struct {
        uint64_t offset;
        size_t n;
        bool ok;
    } cases[] = {
        {window - 100, 300, true},            // across the window's end
        {10, 20, true},                       // back before the window
        {window / 2, window + 10, true},      // larger than the window
        {bytes.size() - 7, 7, true},          // the last bytes
        {bytes.size(), 0, true},              // nothing, at the end
        {bytes.size() - 7, 8, false},         // one byte past the end
        {bytes.size() + 1, 1, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ahead.ReadAt(c.offset, got.data(), c.n), c.ok) << c.offset << " " << c.n;
        if (c.ok)
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.n),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(c.offset)))
                << c.offset << " " << c.n;
    }
}

namespace {

// Bytes in memory seen as a file (no Data()), whose reads fail from `failAt` on.
class CFileLikeSource final : public tbd::CByteSource {
public:
    CFileLikeSource(const std::vector<uint8_t>& bytes, uint64_t failAt) : m_bytes(bytes), m_failAt(failAt) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        if (offset > m_bytes.size() || m_bytes.size() - offset < n || offset + n > m_failAt) return false;
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, dst);
        return true;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    uint64_t m_failAt;
};

// Records what it is shown: every piece must follow the one before, or jump forward.
class CRecordingWatch final : public tbd::CByteWatch {
public:
    explicit CRecordingWatch(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    void Pass(uint64_t offset, const uint8_t* bytes, size_t n) override {
        if (offset < m_end || !std::equal(bytes, bytes + n, m_bytes.begin() + static_cast<std::ptrdiff_t>(offset))) m_wrong = true;
        if (offset != m_end) ++m_jumps;
        m_end = offset + n;
        m_seen.store(m_end);
    }
    uint64_t Seen() const { return m_seen.load(); }
    bool Wrong() const { return m_wrong; }
    int Jumps() const { return m_jumps; }

private:
    const std::vector<uint8_t>& m_bytes;
    uint64_t m_end = 0;
    int m_jumps = 0;
    bool m_wrong = false;
    std::atomic<uint64_t> m_seen{0};
};

}  // namespace

// Read ahead on a thread of its own or as asked, from a file or from memory: every byte served
// is the source's and was shown to the watch first, each byte once and in order, a skip ahead
// a jump the watch is told of; a source that fails part-way fails the reads that reach it,
// with no thread left waiting.
TEST(ReadAhead, AWatchSeesEveryByteBeforeItIsServed) {
    const size_t ahead = tbd::CReadAhead::kAhead;
    std::vector<uint8_t> bytes(ahead * 3 + 4321);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2246822519u >> 11);
    for (const bool threaded : {false, true})
        for (const bool file : {false, true}) {
            const std::string how = std::string(threaded ? "threaded" : "as asked") + (file ? ", file" : ", memory");
            tbd::CMemorySource memory(bytes.data(), bytes.size());
            CFileLikeSource fileLike(bytes, ~uint64_t{0});
            CRecordingWatch watch(bytes);
            {
                tbd::CReadAhead reader(file ? static_cast<tbd::CByteSource&>(fileLike) : memory, &watch, threaded);
                std::vector<uint8_t> got(ahead + 100);
                // in order in small pieces, a re-read of a piece, a skip of more than the window,
                // a read larger than the window, and a read back before it
                const struct {
                    uint64_t offset;
                    size_t n;
                } reads[] = {{0, 8}, {0, 8}, {8, 8192}, {8200, 5000}, {13200, 100}, {ahead * 2, 12}, {ahead * 2 + 12, ahead + 50},
                             {100, 64}, {bytes.size() - 9, 9}};
                for (const auto& r : reads) {
                    ASSERT_TRUE(reader.ReadAt(r.offset, got.data(), r.n)) << how << " " << r.offset;
                    EXPECT_GE(watch.Seen(), r.offset + r.n) << how << " " << r.offset;
                    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(r.n),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(r.offset)))
                        << how << " " << r.offset;
                }
                EXPECT_FALSE(reader.ReadAt(bytes.size() - 1, got.data(), 2)) << how;
            }
            EXPECT_FALSE(watch.Wrong()) << how;
            // the skip, and nothing read twice (a thread reading memory may have got there
            // before the skip: it is held to no window)
            EXPECT_EQ(watch.Jumps(), file || !threaded ? 1 : std::min(watch.Jumps(), 1)) << how;
        }
    for (const bool threaded : {false, true}) {
        CFileLikeSource broken(bytes, ahead + 1000);
        tbd::CReadAhead reader(broken, nullptr, threaded);
        std::vector<uint8_t> got(4096);
        uint64_t at = 0;
        while (at + got.size() <= ahead && reader.ReadAt(at, got.data(), got.size())) at += got.size();
        EXPECT_EQ(at, ahead) << threaded;  // the reads before the failure are served
        EXPECT_FALSE(reader.ReadAt(ahead + 500, got.data(), 1000)) << threaded;
        EXPECT_FALSE(reader.ReadAt(ahead * 2, got.data(), 10)) << threaded;
    }
}
