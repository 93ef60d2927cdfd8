// The same input gives the same output bytes on every target (little- and big-endian, 32-
// and 64-bit, Linux and Windows): digests of the outputs for the sample and one file of each
// decoder's kind, recorded on x86-64 Linux.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/Run.h"

using namespace testsupport;

namespace {

uint64_t Fnv1a(const Bytes& b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t v : b) {
        h ^= v;
        h *= 1099511628211ull;
    }
    return h;
}

bool ReadAll(const std::string& path, Bytes& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

struct Golden {
    const char* file;  // under the source folder ("samples/...") or the BMP suite ("g/...")
    uint64_t digest;
};

const Golden kGolden[] = {
#include "golden_digests.inc"
};

}  // namespace

TEST(Golden, OutputBytesAreTheSameOnEveryTarget) {
    int checked = 0, fromSuite = 0, inSuiteTotal = 0;
    for (const Golden& g : kGolden) {
        const std::string name = g.file;
        const bool inSuite = name.rfind("samples/", 0) != 0;
        inSuiteTotal += inSuite;
        const std::string path = (inSuite ? std::string(TBD_BMPSUITE_DIR) : std::string(TBD_SOURCE_DIR)) + "/" + name;
        Bytes in;
        if (!ReadAll(path, in)) {
            ASSERT_TRUE(inSuite) << "missing " << path;  // the suite may be absent; the sample may not
            continue;
        }
        const RunResult r = DitherInMemory(in);
        ASSERT_TRUE(r.status.ok()) << name << ": " << r.status.reason;
        EXPECT_EQ(Fnv1a(r.output), g.digest) << name;
        ++checked;
        fromSuite += inSuite;
    }
    EXPECT_GE(checked, 1);
    // The suite is there or it is not: never a part of it.
    EXPECT_TRUE(fromSuite == 0 || fromSuite == inSuiteTotal) << fromSuite << " of " << inSuiteTotal;
    std::printf("checked %d files\n", checked);
}
