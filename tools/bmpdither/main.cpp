// bmpdither: turns pictures into black-and-white halftones from the command line, one at a
// time or many in parallel. A thin layer over the engine's C API (bmpdither.h).

#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bmpdither.h"

namespace {

constexpr const char* kTool = "bmpdither";

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintHelp() {
    std::printf(
        "Usage: %s [OPTION]... INPUT OUTPUT\n"
        "  or:  %s [OPTION]... -o DIR INPUT...\n"
        "Turns pictures into black-and-white halftones: each is reduced to gray and dithered,\n"
        "and written with pixels that are only black or white.\n"
        "\n"
        "INPUT is BMP, PNM (P1-P7), PNG, JPEG or TIFF, told by its content (--version lists\n"
        "the formats of this build). OUTPUT's format follows its name: .bmp, .png, .pbm,\n"
        ".tif/.tiff; BMP otherwise. '-' reads standard input or writes standard output (BMP\n"
        "unless --format says else).\n"
        "\n"
        "  -o, --output-dir=DIR   write each INPUT into DIR (which must exist) under its own\n"
        "                         name, with the output format's extension\n"
        "  -j, --jobs=N           dither N pictures at once (default: the number of cores)\n"
        "  -m, --method=NAME      halftoning method (default bayer8, the 8x8 ordered dither);\n"
        "                         --list-methods shows them all\n"
        "      --list-methods     list the methods with a line on each, and exit\n"
        "      --serpentine       error diffusion: rows alternate direction\n"
        "  -g, --gray=RULE        colour to gray: mean (default: (b+g+r)/3), rec601, rec709,\n"
        "                         or linear (luminance in linear light)\n"
        "      --palette=RULE     8-bit palette pictures: index (default: the index is the gray\n"
        "                         level, whatever colour the palette holds there) or colour\n"
        "                         (the palette's colours, as for every other picture; use it\n"
        "                         for ordinary palette pictures, such as ImageMagick's)\n"
        "  -i, --invert           swap black and white\n"
        "  -d, --depth=N          1 (one bit per pixel, for printers and panels: the default\n"
        "                         but for BMP) or 8 (8-bit, 0 and 255: BMP's default)\n"
        "  -f, --format=FORMAT    output format: bmp, png, pbm or tiff (CCITT G4)\n"
        "      --background=PAPER white (default) or black: what transparent pixels show\n"
        "      --max-pixels=N     refuse pictures of more than N pixels (default 268435456,\n"
        "                         and for compressed data at most 1024 pixels per byte)\n"
        "      --dpi=N            write N dots per inch as the resolution (BMP, PNG, TIFF);\n"
        "                         default: the input's own, else 72 in BMP and TIFF\n"
        "  -q, --quiet            no progress line\n"
        "  -h, --help             this text, and exit\n"
        "  -V, --version          version, formats and licence, and exit\n"
        "\n"
        "Exit status: 0 all pictures written, 1 some picture failed, 2 usage error; 128+N when\n"
        "stopped by signal N (unfinished outputs are removed, finished ones stay).\n"
        "\n"
        "Examples:\n"
        "  %s photo.jpg photo.png\n"
        "  %s -m atkinson -d 1 -o out/ scans/*.tif\n"
        "  cat photo.bmp | %s - - > dithered.bmp\n",
        kTool, kTool, kTool, kTool, kTool);
}

int UsageError(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kTool, message.c_str());
    std::fprintf(stderr, "Try '%s --help'.\n", kTool);
    return kExitUsage;
}

void PrintVersion() {
    std::printf("%s %s (TarvoskBMPDithering engine %s)\n", kTool, BMPDITHER_VERSION_STRING, bmpdither_version());
    std::string reads, writes;
    for (int f = BMPDITHER_FORMAT_BMP; f <= BMPDITHER_FORMAT_JPEG; ++f) {
        const std::string name = f == BMPDITHER_FORMAT_PBM ? "PNM" : bmpdither_format_name(f);
        if (bmpdither_can_read(f)) reads += (reads.empty() ? "" : ", ") + name;
        if (bmpdither_can_write(f)) writes += std::string(writes.empty() ? "" : ", ") + bmpdither_format_name(f);
    }
    std::printf("Formats read: %s; written: %s.\n", reads.c_str(), writes.c_str());
    std::printf("Copyright (c) 2026 The TarvoskBMPDithering developers. MIT License.\n");
}

// --- Interruption: the outputs being written are removed, finished ones stay.

std::atomic<bool> g_progressShown{false};

extern "C" void OnSignal(int sig) {
    bmpdither_remove_temporaries();
    if (g_progressShown.load()) {
        const char nl = '\n';
        (void)!write(STDERR_FILENO, &nl, 1);
    }
    _exit(128 + sig);
}

void HandleSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// --- One picture

struct SFailure {
    bool input = true;  // whether the input (or else the output) is the file to name
    std::string reason;
};

bool WriteAll(FILE* f, const void* data, size_t n) { return std::fwrite(data, 1, n, f) == n && std::fflush(f) == 0; }

// Dithers one picture; '-' stands for standard input or output. True on success.
bool DitherOne(const std::string& input, const std::string& output, const bmpdither_options& options, SFailure& why) {
    const std::string in = input == "-" ? "/dev/stdin" : input;  // the engine reads a pipe to its end
    bmpdither_error error{};
    if (output != "-") {
        if (bmpdither_file(in.c_str(), output.c_str(), &options, &error) == BMPDITHER_OK) return true;
        why = {error.subject != BMPDITHER_SUBJECT_OUTPUT, error.reason};
        return false;
    }
    // The whole picture is encoded before the first byte goes out, so a failure never
    // leaves a partial picture on standard output.
    void* bytes = nullptr;
    size_t size = 0;
    if (bmpdither_file_to_memory(in.c_str(), &options, &bytes, &size, &error) != BMPDITHER_OK) {
        why = {error.subject != BMPDITHER_SUBJECT_OUTPUT, error.reason};
        return false;
    }
    const bool ok = WriteAll(stdout, bytes, size);
    bmpdither_free(bytes);
    if (!ok) why = {false, std::string("cannot write standard output: ") + std::strerror(errno)};
    return ok;
}

// The one line that reports a failed picture: the file (an empty name shows as '') and why.
void ReportFailure(const std::string& name, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", kTool, name.empty() ? "''" : name.c_str(), reason.c_str());
}

// --- Many pictures

class CProgress {
public:
    CProgress(size_t total, bool show) : m_total(total), m_show(show) { g_progressShown = show; }
    void Report(const std::string& name, bool ok, const std::string& reason) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_done;
        if (!ok) {
            ++m_failed;
            if (m_show) std::fputs("\r\033[K", stderr);
            ReportFailure(name, reason);
        }
        if (m_show) std::fprintf(stderr, "\r%zu/%zu done, %zu failed", m_done, m_total, m_failed);
    }
    void Finish() {
        if (m_show) std::fputs("\n", stderr);
        g_progressShown = false;
    }
    size_t Failed() const { return m_failed; }

private:
    std::mutex m_mutex;
    size_t m_total;
    size_t m_done = 0;
    size_t m_failed = 0;
    bool m_show;
};

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// The output name in a batch: the input's name with the output format's extension (a BMP
// input's name as it is when the output is BMP).
std::string OutputName(const std::string& input, int format) {
    static const char* const kExtension[] = {".bmp", ".bmp", ".png", ".pbm", ".tif"};
    const std::string base = BaseName(input);
    const size_t dot = base.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : Lower(base.substr(dot));
    if (format == BMPDITHER_FORMAT_AUTO || format == BMPDITHER_FORMAT_BMP) return ext == ".bmp" ? base : stem + ".bmp";
    if (format == BMPDITHER_FORMAT_TIFF && (ext == ".tif" || ext == ".tiff")) return base;
    return stem + kExtension[format];
}

int RunBatch(const std::string& dir, const std::vector<std::string>& inputs, unsigned jobs, bool quiet,
             bmpdither_options options) {
    // A missing folder is said once, not once for every picture.
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        std::fprintf(stderr, "%s: %s: cannot use the output folder: %s\n", kTool, dir.c_str(), std::strerror(errno));
        return kExitFailed;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: %s: the output folder is not a folder\n", kTool, dir.c_str());
        return kExitFailed;
    }
    CProgress progress(inputs.size(), !quiet && isatty(STDERR_FILENO));
    std::vector<std::string> outputs(inputs.size());
    std::vector<bool> clash(inputs.size(), false);
    std::set<std::string> names;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = OutputName(inputs[i], options.format);
        outputs[i] = dir + "/" + name;
        clash[i] = inputs[i] == "-" || !names.insert(name).second;
    }
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(inputs.size())));
    // The cores are shared: a picture diffused on several threads takes its part of them.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    options.threads = std::max(1u, cores / n);
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < inputs.size();) {
            SFailure why;
            bool ok = false;
            try {
                if (clash[i]) {
                    why.reason = "another input has the same output name, or it is '-'";
                } else {
                    ok = DitherOne(inputs[i], outputs[i], options, why);
                }
            } catch (const std::exception& e) {
                why.reason = e.what();
            }
            progress.Report(why.input || ok ? inputs[i] : outputs[i], ok, why.reason);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
    progress.Finish();
    return progress.Failed() == 0 ? kExitOk : kExitFailed;
}

// --- Options

bool ParseNumber(const char* text, unsigned long long max, unsigned long long& out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

// The position of `value` in a list of names, or -1.
int Choice(const char* value, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* n : names) {
        if (std::strcmp(value, n) == 0) return i;
        ++i;
    }
    return -1;
}

void ListMethods() {
    for (int m = 0; m < bmpdither_method_count(); ++m)
        std::printf("%-16s %s\n", bmpdither_method_name(m), bmpdither_method_description(m));
}

enum ELongOnly { kListMethods = 1000, kSerpentine, kPalette, kBackground, kMaxPixels, kDpi };

int Run(int argc, char** argv) {
    static const option kOptions[] = {
        {"output-dir", required_argument, nullptr, 'o'},
        {"jobs", required_argument, nullptr, 'j'},
        {"method", required_argument, nullptr, 'm'},
        {"list-methods", no_argument, nullptr, kListMethods},
        {"serpentine", no_argument, nullptr, kSerpentine},
        {"gray", required_argument, nullptr, 'g'},
        {"palette", required_argument, nullptr, kPalette},
        {"invert", no_argument, nullptr, 'i'},
        {"depth", required_argument, nullptr, 'd'},
        {"format", required_argument, nullptr, 'f'},
        {"background", required_argument, nullptr, kBackground},
        {"max-pixels", required_argument, nullptr, kMaxPixels},
        {"dpi", required_argument, nullptr, kDpi},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    bmpdither_options options;
    bmpdither_options_init(&options);
    std::string outDir;
    bool haveOutDir = false, quiet = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    unsigned long long number = 0;
    argv[0] = const_cast<char*>(kTool);  // getopt_long's own messages begin with it
    int c;
    // Options may come before, between and after the operands; '--' ends them.
    while ((c = getopt_long(argc, argv, "o:j:m:g:id:f:qhV", kOptions, nullptr)) != -1) {
        switch (c) {
            case 'o':
                outDir = optarg;
                haveOutDir = true;
                if (outDir.empty()) return UsageError("-o needs a folder");
                break;
            case 'j':
                if (!ParseNumber(optarg, 9999, number) || number == 0)
                    return UsageError(std::string("invalid number of jobs '") + optarg + "': 1 to 9999");
                jobs = static_cast<unsigned>(number);
                break;
            case 'm':
                options.method = bmpdither_method_from_name(optarg);
                if (options.method < 0)
                    return UsageError(std::string("unknown method '") + optarg + "' (see --list-methods)");
                break;
            case kListMethods: ListMethods(); return kExitOk;
            case kSerpentine: options.serpentine = 1; break;
            case 'g':
                options.gray = Choice(optarg, {"mean", "rec601", "rec709", "linear"});
                if (options.gray < 0)
                    return UsageError(std::string("unknown gray rule '") + optarg + "': mean, rec601, rec709 or linear");
                break;
            case kPalette: {
                const int p = Choice(optarg, {"index", "colour", "color"});
                if (p < 0) return UsageError(std::string("unknown palette rule '") + optarg + "': index or colour");
                options.palette = p == 0 ? BMPDITHER_PALETTE_INDEX : BMPDITHER_PALETTE_COLOUR;
                break;
            }
            case 'i': options.invert = 1; break;
            case 'd':
                options.depth = Choice(optarg, {"1", "8"}) == 0 ? 1 : Choice(optarg, {"1", "8"}) == 1 ? 8 : -1;
                if (options.depth < 0) return UsageError(std::string("invalid depth '") + optarg + "': 1 or 8");
                break;
            case 'f': {
                const int f = Choice(optarg, {"bmp", "png", "pbm", "tiff", "tif"});
                if (f < 0) return UsageError(std::string("unknown format '") + optarg + "': bmp, png, pbm or tiff");
                options.format = f == 0 ? BMPDITHER_FORMAT_BMP
                                 : f == 1 ? BMPDITHER_FORMAT_PNG
                                 : f == 2 ? BMPDITHER_FORMAT_PBM
                                          : BMPDITHER_FORMAT_TIFF;
                if (!bmpdither_can_write(options.format))
                    return UsageError(std::string("this build cannot write ") + bmpdither_format_name(options.format));
                break;
            }
            case kBackground:
                options.background = Choice(optarg, {"white", "black"});
                if (options.background < 0)
                    return UsageError(std::string("unknown background '") + optarg + "': white or black");
                break;
            case kMaxPixels:
                if (!ParseNumber(optarg, ~0ull, number) || number == 0)
                    return UsageError(std::string("invalid pixel limit '") + optarg + "'");
                options.max_pixels = number;
                break;
            case kDpi:
                if (!ParseNumber(optarg, 1000000, number) || number == 0)
                    return UsageError(std::string("invalid resolution '") + optarg + "': 1 to 1000000 dpi");
                options.dpi = static_cast<unsigned>(number);
                break;
            case 'q': quiet = true; break;
            case 'h': PrintHelp(); return kExitOk;
            case 'V': PrintVersion(); return kExitOk;
            default: return UsageError("");  // getopt_long has said what was wrong
        }
    }
    std::vector<std::string> operands(argv + optind, argv + argc);
    HandleSignals();
    if (haveOutDir) {
        if (operands.empty()) return UsageError("no INPUT given");
        return RunBatch(outDir, operands, jobs, quiet, options);
    }
    if (operands.size() != 2) return UsageError("expected INPUT and OUTPUT");
    SFailure why;
    if (!DitherOne(operands[0], operands[1], options, why)) {
        ReportFailure(operands[why.input ? 0 : 1], why.reason);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", kTool);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kTool, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", kTool);
    }
    return kExitFailed;
}
