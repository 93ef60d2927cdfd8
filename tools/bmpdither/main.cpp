// bmpdither: dithers BMP pictures from the command line, one at a time or many in parallel.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BMPImage.h"
#include "DitherJob.h"
#include "TarvoskBMPDithering.h"

namespace {

constexpr const char* kTool = "bmpdither";
constexpr const char* kToolVersion = "1.0.0";

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintUsage(FILE* to) {
    std::fprintf(to,
                 "Usage: %s [options] INPUT OUTPUT\n"
                 "       %s [options] -o DIR INPUT...\n"
                 "\n"
                 "Turns BMP pictures into black-and-white halftones: gray, then an 8x8 ordered\n"
                 "dither, written as 8-bit BMP files with a gray palette.\n"
                 "\n"
                 "  INPUT, OUTPUT   BMP files; '-' reads standard input or writes standard output\n"
                 "  -o DIR          write each INPUT into DIR under its own file name\n"
                 "  -j N            dither N files at once (default: the number of cores)\n"
                 "  -q, --quiet     no progress line\n"
                 "  -h, --help      this text\n"
                 "      --version   library and tool version\n"
                 "  --              end of options\n"
                 "\n"
                 "Exit codes: 0 all pictures written, 1 some picture failed, 2 usage error.\n"
                 "\n"
                 "Examples:\n"
                 "  %s photo.bmp photo-dithered.bmp\n"
                 "  %s -o out/ scans/*.bmp\n"
                 "  cat photo.bmp | %s - - > dithered.bmp\n",
                 kTool, kTool, kTool, kTool, kTool);
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kTool, message.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

std::string Describe(const tbd::CStatus& st) {
    char text[256];
    tbd::DescribeStatus(st, text, sizeof text);
    return text;
}

bool WriteAll(FILE* f, const std::vector<uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
}

// Dithers one picture; '-' stands for standard input or output.
tbd::CStatus DitherOne(const std::string& input, const std::string& output) {
    if (input != "-" && output != "-") return tbd::DitherFile(input, output);
    tbd::CBMPImage image;
    // The library reads a pipe or device to its end, within its stream size limit.
    if (!image.LoadBMP(input == "-" ? "/dev/stdin" : input.c_str())) return image.GetLastStatus();
    tbd::CStatus st = tbd::DitherImage(image);
    if (!st.ok()) return st;
    if (output != "-") return image.SaveBMP(output.c_str()) ? tbd::CStatus::Success() : image.GetLastStatus();
    // The whole picture is encoded before the first byte goes out, so a failure never
    // leaves a partial picture on standard output.
    std::vector<uint8_t> bytes;
    if (!image.SaveToMemory(bytes)) return image.GetLastStatus();
    if (!WriteAll(stdout, bytes)) return tbd::CStatus::Fail(tbd::EStatus::WriteOutput, "cannot write standard output");
    return tbd::CStatus::Success();
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class CProgress {
public:
    CProgress(size_t total, bool show) : m_total(total), m_show(show) {}
    void Report(const std::string& name, const tbd::CStatus& st) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_done;
        if (!st.ok()) {
            ++m_failed;
            if (m_show) std::fputs("\r\033[K", stderr);
            std::fprintf(stderr, "%s: %s: %s\n", kTool, name.c_str(), Describe(st).c_str());
        }
        if (m_show) std::fprintf(stderr, "\r%zu/%zu done, %zu failed", m_done, m_total, m_failed);
    }
    void Finish() {
        if (m_show) std::fputs("\n", stderr);
    }
    size_t Failed() const { return m_failed; }

private:
    std::mutex m_mutex;
    size_t m_total;
    size_t m_done = 0;
    size_t m_failed = 0;
    bool m_show;
};

int RunBatch(const std::string& dir, const std::vector<std::string>& inputs, unsigned jobs, bool quiet) {
    CProgress progress(inputs.size(), !quiet && isatty(STDERR_FILENO));
    std::vector<std::string> outputs(inputs.size());
    std::vector<bool> clash(inputs.size(), false);
    std::set<std::string> names;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = BaseName(inputs[i]);
        outputs[i] = dir + "/" + name;
        clash[i] = inputs[i] == "-" || !names.insert(name).second;
    }
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < inputs.size();) {
            const tbd::CStatus st = clash[i] ? tbd::CStatus::Fail(tbd::EStatus::InvalidPath,
                                                                  "another input has the same file name, or it is '-'")
                                             : DitherOne(inputs[i], outputs[i]);
            progress.Report(inputs[i], st);
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(inputs.size())));
    for (unsigned t = 0; t < n; ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    progress.Finish();
    return progress.Failed() == 0 ? kExitOk : kExitFailed;
}

bool ParseJobs(const std::string& text, unsigned& jobs) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    jobs = static_cast<unsigned>(std::stoul(text));
    return jobs >= 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir;
    bool haveOutDir = false, quiet = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> operands;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!options || a == "-" || a.empty() || a[0] != '-') {
            operands.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "-h" || a == "--help") {
            PrintUsage(stdout);
            return kExitOk;
        } else if (a == "--version") {
            std::printf("%s %s (TarvoskBMPDithering %s)\n", kTool, kToolVersion, TARVOSKBMPDITHERING_VERSION_STRING);
            return kExitOk;
        } else if (a == "-q" || a == "--quiet") {
            quiet = true;
        } else if (a == "-o" || a == "-j") {
            if (i + 1 >= argc) return UsageError("option " + a + " needs a value");
            const std::string value = argv[++i];
            if (a == "-o") {
                outDir = value;
                haveOutDir = true;
            } else if (!ParseJobs(value, jobs)) {
                return UsageError("-j needs a whole number from 1 to 9999");
            }
        } else {
            return UsageError("Unknown option " + a);
        }
    }
    if (haveOutDir) {
        if (operands.empty()) return UsageError("no INPUT given");
        if (outDir.empty()) return UsageError("-o needs a folder");
        return RunBatch(outDir, operands, jobs, quiet);
    }
    if (operands.size() != 2) return UsageError("expected INPUT and OUTPUT");
    const tbd::CStatus st = DitherOne(operands[0], operands[1]);
    if (!st.ok()) {
        std::fprintf(stderr, "%s: %s: %s\n", kTool, operands[st.kind == tbd::EStatus::WriteOutput ? 1 : 0].c_str(),
                     Describe(st).c_str());
        return kExitFailed;
    }
    return kExitOk;
}
