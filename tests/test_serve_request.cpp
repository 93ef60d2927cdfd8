// The server's own request handling: opening beneath the root by both resolvers, and the query
// as the engine's options. The routes and the HTTP side are serve_test.py's, over a socket.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Options.h"
#include "Request.h"
#include "Resolve.h"

namespace {

using namespace bmpdither_serve;

class ServeRoot : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/serve-root-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_top = tmpl;
        m_root = m_top + "/root";
        ASSERT_EQ(mkdir(m_root.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((m_root + "/sub").c_str(), 0755), 0);
        std::ofstream(m_root + "/a.png") << "a";
        std::ofstream(m_root + "/sub/b.png") << "b";
        std::ofstream(m_top + "/outside.png") << "secret";
        ASSERT_EQ(symlink("../outside.png", (m_root + "/out.png").c_str()), 0);
        ASSERT_EQ(symlink("/", (m_root + "/slash").c_str()), 0);
        ASSERT_EQ(symlink("sub/b.png", (m_root + "/in.png").c_str()), 0);
        ASSERT_EQ(mkfifo((m_root + "/fifo.png").c_str(), 0644), 0);
        m_fd = open(m_root.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override {
        close(m_fd);
        ASSERT_EQ(std::system(("rm -rf " + m_top).c_str()), 0);
    }
    std::string Read(const std::string& path, bool folder, EResolver how) {
        const int fd = OpenBeneath(m_fd, path, folder, how);
        if (fd < 0) return "-";
        char buf[16];
        const ssize_t n = folder ? 0 : read(fd, buf, sizeof buf);
        close(fd);
        return folder ? "folder" : std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
    }
    std::string m_top, m_root;
    int m_fd = -1;
};

TEST_F(ServeRoot, OpensOnlyBeneathTheRoot) {
    struct SCase {
        const char* path;
        bool folder;
        const char* openat2;  // what each resolver gives: the content, "folder", or "-" for none
        const char* walk;
    };
    const SCase cases[] = {
        {"a.png", false, "a", "a"},
        {"sub/b.png", false, "b", "b"},
        {"sub", true, "folder", "folder"},
        {"sub", false, "-", "-"},          // a folder is no file
        {"a.png", true, "-", "-"},
        {"out.png", false, "-", "-"},      // a symlink out of the root
        {"slash/etc/passwd", false, "-", "-"},
        {"in.png", false, "b", "-"},       // one that stays beneath: the walk follows none
        {"fifo.png", false, "-", "-"},     // refused, and without waiting for a writer
        {"missing.png", false, "-", "-"},
        {"../outside.png", false, "-", "-"},
    };
    // under an emulator or an old kernel without openat2, Auto is the walk
#ifdef SYS_openat2
    const bool openat2 = syscall(SYS_openat2, -1, "", nullptr, 0) < 0 && errno != ENOSYS && errno != EPERM;
#else
    const bool openat2 = false;
#endif
    for (const SCase& c : cases) {
        EXPECT_EQ(Read(c.path, c.folder, EResolver::Auto), openat2 ? c.openat2 : c.walk) << c.path;
        EXPECT_EQ(Read(c.path, c.folder, EResolver::Walk), c.walk) << c.path;
    }
}

TEST(ServeRequest, QueryBecomesTheToolsOptions) {
    SRequest r;
    SRefusal why;
    ASSERT_TRUE(ParseRequest("GET", "/render/a.png?levels=4&invert&serpentine=0&normalize=&sharpen&colors=%23000000,%23ffffff&&",
                             r, why));
    std::vector<SOption> given;
    ASSERT_TRUE(QueryToOptions(r.query, given, why)) << why.reason;
    std::vector<std::string> texts;
    for (const SOption& g : given) texts.push_back(g.Text());
    EXPECT_EQ(texts, (std::vector<std::string>{"levels=4", "invert", "serpentine=0", "normalize", "sharpen",
                                               "colors=#000000,#ffffff"}));
    bmpdither_options o;
    std::string error;
    ASSERT_TRUE(MakeOptions(given, "", o, error)) << error;
    EXPECT_EQ(o.levels, 4u);
    EXPECT_EQ(o.colour_count, 2u);
    EXPECT_TRUE(o.invert && o.normalize && !o.serpentine);
    // what a request may not set, or not without a value
    for (const char* bad : {"?levels", "?output-dir=x", "?devices-file=/etc/passwd", "?max-pixels=1", "?threads=64",
                            "?pixel-form=indices", "?LEVELS=4", "?-l=4", "?list-methods", "?quiet"}) {
        ASSERT_TRUE(ParseRequest("GET", std::string("/render/a.png") + bad, r, why)) << bad;
        EXPECT_FALSE(QueryToOptions(r.query, given, why)) << bad;
        EXPECT_EQ(why.status, 400) << bad;
    }
    // the engine judges the values; a device's row goes under the options beside it
    EXPECT_FALSE(MakeOptions({{"invert", "2", true}}, "", o, error));
    EXPECT_FALSE(MakeOptions({{"method", "bayer4", true}, {"serpentine", "", false}}, "", o, error));
    ASSERT_TRUE(MakeOptions({{"levels", "8", true}, {"device", "thermal-58mm", true}}, "", o, error)) << error;
    EXPECT_EQ(o.resize_width, 384u);
    EXPECT_EQ(o.levels, 8u);
}

TEST(ServeRequest, PercentDecoding) {
    std::string out;
    EXPECT_TRUE(PercentDecode("a%20b%2Fc%2f", out));
    EXPECT_EQ(out, "a b/c/");
    for (const char* bad : {"%", "%2", "%zz", "%00", "a%0a", "%7F", "%%41"}) EXPECT_FALSE(PercentDecode(bad, out)) << bad;
}

}  // namespace
