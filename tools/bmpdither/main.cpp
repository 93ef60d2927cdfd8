// bmpdither: turns pictures into halftones (black and white, gray levels or a palette's
// colours) from the command line, one at a time or many in parallel. A thin layer over the
// engine's C API (bmpdither.h).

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

#include "Cpus.h"
#include "EngineLists.h"
#include "StageOptions.h"
#include "bmpdither.h"
#include "serve/PictureOptions.h"

namespace {

using namespace bmpdither_tool;

constexpr const char* kTool = "bmpdither";

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// --- The engine's tables, as the tool shows and checks them: the tool keeps no list of its own.

std::vector<bmpdither_format> Formats() {
    std::vector<bmpdither_format> all;
    bmpdither_format f;
    for (int id = 1; bmpdither_format_info(id, &f) == BMPDITHER_OK; ++id) all.push_back(f);
    return all;
}

std::string FirstWord(const char* list) {
    const std::string s(list);
    return s.substr(0, s.find(' '));
}

// The keys of the formats written ("bmp, png, pnm or tiff"), their names, the names of those
// read, or the extensions written files take (".bmp, .png, .pbm or .tif").
enum class EFormatList { Keys, Names, ReadNames, Extensions };
std::string FormatList(EFormatList what, const char* last = " or ") {
    std::vector<std::string> items;
    for (const bmpdither_format& f : Formats()) {
        if (what == EFormatList::ReadNames ? !f.can_read : !f.can_write) continue;
        items.push_back(what == EFormatList::Keys         ? f.key
                        : what == EFormatList::Extensions ? FirstWord(f.output_extensions)
                                                          : f.name);
    }
    return Joined(items, last);
}

void PrintHelp() {
    const std::string reads = FormatList(EFormatList::ReadNames), extensions = FormatList(EFormatList::Extensions);
    std::printf(
        "Usage: %s [OPTION]... INPUT OUTPUT\n"
        "  or:  %s [OPTION]... -o DIR INPUT...\n"
        "Turns pictures into halftones: each is dithered to black and white (or to gray levels,\n"
        "or to a palette's colours) and written with those pixels only. By default with\n"
        "Floyd-Steinberg error diffusion on luminance in linear light; --module gives the\n"
        "module's own ordered dither and gray rule instead.\n"
        "\n"
        "INPUT is a %s picture, told by its content (--list-formats describes\n"
        "the formats of this build). OUTPUT's format follows its name:\n"
        "%s, BMP for a name without an extension. '-' reads standard\n"
        "input or writes standard output (BMP unless --format says else; never to a terminal).\n"
        "\n"
        "  -o, --output-dir=DIR   write each INPUT into DIR (which must exist) under its own\n"
        "                         name, in its own family of formats (PNG, TIFF, PNM and BMP\n"
        "                         as they are, JPEG as PNG) unless --format says else\n"
        "  -j, --jobs=N           dither N pictures at once (default: the processors it may run on)\n"
        "      --in-place         let an output replace an input (refused otherwise)\n"
        "  -m, --method=NAME      halftoning method (default floyd-steinberg); --list-methods\n"
        "                         shows them all\n"
        "      --module           the module's behaviour exactly: -m module -g mean\n"
        "                         --palette index (a BMP output is then the module's 8-bit BMP)\n"
        "      --list-methods     list the methods with a line on each, and exit\n"
        "      --list-formats     list the formats with what this build reads and writes, and exit\n"
        "      --serpentine       error diffusion: rows alternate direction\n"
        "  -g, --gray=RULE        colour to gray, side by side:\n"
        "                           linear  luminance in linear light, dithered in linear light,\n"
        "                                   so the dots keep the brightness the eye sees (default)\n"
        "                           mean    (b+g+r)/3, truncated: the module's rule\n"
        "                           rec601  0.299 r + 0.587 g + 0.114 b (television, JPEG)\n"
        "                           rec709  0.2126 r + 0.7152 g + 0.0722 b (sRGB's primaries)\n"
        "      --palette=RULE     8-bit palette pictures: colour (default: the palette's colours,\n"
        "                         as for every other picture) or index (the module's rule: the\n"
        "                         index is the gray level, whatever colour the palette holds)\n"
        "  -l, --levels=N         N gray levels, 2 to 256 (default 2); level k is the gray\n"
        "                         round(255 k / (N - 1))\n"
        "  -c, --colors=SPEC      dither to a palette: a preset (--list-colors shows them) or a\n"
        "                         comma list of #rrggbb colours, each may be MEASURED=NATIVE (the\n"
        "                         colour the panel shows, then the one written); gray4 and gray16\n"
        "                         are --levels 4 and 16\n"
        "      --list-colors      list the colour presets with their colours, and exit\n"
        "      --match=SPACE      where a palette's nearest colour is chosen: linear (default:\n"
        "                         the light the errors are measured in), oklab or srgb\n"
        "      --strength=F       0 to 1 (default 1): the share of the error passed on, or for\n"
        "                         ordered methods the spread of the map\n"
        "      --planes           raw and C header outputs of black, white and one colour (bwr,\n"
        "                         bwy): two 1-bit planes, black then colour\n"
        "  -i, --invert           swap black and white (and reverse gray levels)\n"
        "  -d, --depth=N          bits per pixel: 1 (the default but for BMP) or 8 for black and\n"
        "                         white (BMP: 8, over a 256-gray ramp; PNG, PNM; raw and C: 1, 2,\n"
        "                         4, 8); levels and colours get the fewest bits that hold them,\n"
        "                         or N bits where N holds them and the format has it\n"
        "  -f, --format=FORMAT    output format: %s\n"
        "      --background=PAPER %s: what transparent pixels show (default white)\n"
        "      --max-pixels=N     refuse pictures of more than N pixels (default 4294967296, and\n"
        "                         for compressed data at most max(16777216, 1024 per byte))\n"
        "      --dpi=N            write N dots per inch as the resolution (BMP, PNG, TIFF);\n"
        "                         default: the input's own, else 72 in BMP and TIFF\n"
        "  -q, --quiet            no progress line\n"
        "  -h, --help             this text, and exit\n"
        "  -V, --version          version, formats and licence, and exit\n"
        "\n"
        "%s"
        "\n"
        "Names may be given in any case. Exit status: 0 all pictures written, 1 some picture\n"
        "failed, 2 usage error; 128+N when stopped by signal N (unfinished outputs are removed,\n"
        "finished ones stay).\n"
        "\n"
        "Examples:\n"
        "  %s photo.jpg photo.png\n"
        "  %s -m atkinson -d 1 -o out/ scans/*.tif\n"
        "  %s -c acep7 -m bluenoise photo.jpg panel.png\n"
        "  %s -c bwr --planes -f c sign.png sign.h\n"
        "  cat photo.bmp | %s - - > dithered.bmp\n",
        kTool, kTool, reads.c_str(), extensions.c_str(), FormatList(EFormatList::Keys).c_str(),
        ChoiceList("background").c_str(), StageHelp(), kTool, kTool, kTool, kTool, kTool);
}

// Where a usage error goes instead of standard error while the server parses a request's
// options (ParsePictureOptions).
std::string* g_usageCapture = nullptr;

int UsageError(const std::string& message) {
    if (g_usageCapture != nullptr) {
        *g_usageCapture = message.empty() ? "unknown option, or a value where none is taken" : message;
        return kExitUsage;
    }
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kTool, message.c_str());
    std::fprintf(stderr, "Try '%s --help'.\n", kTool);
    return kExitUsage;
}

void PrintVersion() {
    std::printf("%s %s (TarvoskBMPDithering engine %s)\n", kTool, BMPDITHER_VERSION_STRING, bmpdither_version());
    std::printf("Formats read: %s; written: %s.\n", FormatList(EFormatList::ReadNames, ", ").c_str(),
                FormatList(EFormatList::Names, ", ").c_str());
    std::printf("Copyright (c) 2026 The TarvoskBMPDithering developers. MIT License.\n");
}

// One row a format, the columns as wide as their widest cell.
void ListFormats() {
    std::vector<std::vector<std::string>> rows;
    size_t widths[4] = {};
    for (const bmpdither_format& f : Formats()) {
        std::string depths;
        for (int d = 1; d < 32; ++d)
            if ((f.depths >> d) & 1u) depths += (depths.empty() ? "" : ",") + std::to_string(d);
        rows.push_back({f.key, f.can_read ? "read" : "-", f.can_write ? "write " + depths + "-bit" : "-", f.extensions,
                        f.description});
        for (size_t k = 0; k < 4; ++k) widths[k] = std::max(widths[k], rows.back()[k].size());
    }
    for (const std::vector<std::string>& row : rows) {
        for (size_t k = 0; k < 4; ++k) std::printf("%-*s ", static_cast<int>(widths[k]), row[k].c_str());
        std::printf("%s\n", row[4].c_str());
    }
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

// The extension of a path's last name, with its dot ("" for none, or for a name that starts
// with its only dot).
std::string ExtensionOf(const std::string& path) {
    const std::string base = BaseName(path);
    const size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
}

bool InList(const char* list, const std::string& word) {
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::string spaced = std::string(" ") + list + " ";
    return !lower.empty() && spaced.find(" " + lower + " ") != std::string::npos;
}

// The output name in a batch: the input's name with the output format's extension (kept when
// it is one the format's files take already: scan.tiff stays scan.tiff as TIFF).
std::string OutputName(const std::string& input, const bmpdither_format& format) {
    const std::string base = BaseName(input), ext = ExtensionOf(input);
    if (InList(format.output_extensions, ext)) return base;
    return base.substr(0, base.size() - ext.size()) + FirstWord(format.output_extensions);
}

// The format of a file by its first bytes, or -1 (missing, unreadable, or no picture: the job
// itself will say why). Only a regular file is looked at: the bytes of a pipe are the job's.
int FormatOfFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    unsigned char head[16];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return bmpdither_format_of(head, n);
}

// The format a batch writes a picture in: --format's, else its own family's where this build
// writes it (JPEG as PNG), else BMP.
int BatchFormat(const std::string& input, const bmpdither_options& options) {
    if (options.format != BMPDITHER_FORMAT_AUTO) return options.format;
    bmpdither_format f;
    const int own = FormatOfFile(input);
    if (own < 0 || bmpdither_format_info(own, &f) != BMPDITHER_OK) return BMPDITHER_FORMAT_BMP;
    return bmpdither_can_write(f.kept_as) ? f.kept_as : BMPDITHER_FORMAT_BMP;
}

// A regular file's identity, to tell when an output is one of the inputs.
struct SFileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const SFileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

bool RegularFileId(const std::string& path, SFileId& id) {
    struct stat st {};
    const int rc = path == "-" ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st);
    if (rc != 0 || !S_ISREG(st.st_mode)) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// The inputs' files, by identity and by name.
class CInputs {
public:
    explicit CInputs(const std::vector<std::string>& inputs) {
        for (const std::string& in : inputs) {
            SFileId id{};
            if (RegularFileId(in, id)) m_ids.insert(id);
            m_names.insert(in);
        }
    }
    // Whether an output names one of the inputs: the same file, or the same name of one that
    // exists.
    bool Holds(const std::string& output) const {
        SFileId id{};
        if (RegularFileId(output, id)) return m_ids.count(id) != 0;
        struct stat st {};
        return m_names.count(output) != 0 && stat(output.c_str(), &st) == 0;
    }

private:
    std::set<SFileId> m_ids;
    std::set<std::string> m_names;
};

// Whether `path` names a terminal the process is attached to: the one its standard input,
// output or error is, or its controlling terminal (/dev/tty), whatever the name (/dev/stdout,
// /dev/fd/1, /dev/pts/3). A serial line or printer device, where a picture is sent on
// purpose, is none of these.
bool IsOwnTerminal(const std::string& path) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st {};
        if (isatty(fd) && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == target.st_rdev) return true;
    }
    char name[L_ctermid] = {};
    struct stat controlling {};
    return ctermid(name) != nullptr && name[0] != '\0' && stat(name, &controlling) == 0 && S_ISCHR(controlling.st_mode) &&
           controlling.st_rdev == target.st_rdev;
}

std::string InPlaceRefusal(const std::string& output) {
    return output + ": the output is one of the inputs; give --in-place to replace it";
}

// A job's checks before any work: the format and depth it would write. Empty when fine.
std::string CheckOutput(const std::string& output, const bmpdither_options& options) {
    const std::string ext = output == "-" ? "" : ExtensionOf(output);
    if (options.format == BMPDITHER_FORMAT_AUTO && !ext.empty() && bmpdither_format_from_extension(ext.c_str()) < 0)
        return "cannot tell the format of '" + output + "' from its extension; name the output " +
               FormatList(EFormatList::Extensions) + ", or give --format";
    // Gray levels and colours: the engine's own word on the depth, which depends on them.
    const bool palette = options.colours != nullptr || options.levels > 2;
    bmpdither_options anyDepth = options;
    if (!palette) anyDepth.depth = 0;
    bmpdither_error e{};
    const int format = bmpdither_output_format(output == "-" ? "" : output.c_str(), &anyDepth, &e);
    if (format < 0)
        return std::string(e.reason) +
               (options.format == BMPDITHER_FORMAT_AUTO && e.code != BMPDITHER_E_BAD_OPTION ? ", or give --format" : "");
    bmpdither_format f;
    if (palette || options.depth == 0 || bmpdither_format_info(format, &f) != BMPDITHER_OK ||
        ((f.depths >> options.depth) & 1u))
        return "";
    std::vector<std::string> depths, others;
    for (int d = 1; d < 32; ++d)
        if ((f.depths >> d) & 1u) depths.push_back(std::to_string(d));
    for (const bmpdither_format& g : Formats())
        if ((g.depths >> options.depth) & 1u) others.push_back(g.key);
    return "-d " + std::to_string(options.depth) + ": " + f.name + " is written at " + Joined(depths) +
           (depths.size() == 1 && depths[0] == "1" ? " bit" : " bits") + " per pixel only (" +
           std::to_string(options.depth) + " bits: " + Joined(others) + ")";
}

struct SBatch {
    std::vector<std::string> inputs, outputs;
    std::vector<int> formats;
    std::vector<bool> clash;
};

// Names every output of a batch and checks them, before any picture is read: a usage error
// (returned) stops the batch, a clash fails one picture.
std::string PlanBatch(const std::string& dir, const std::vector<std::string>& inputs, const bmpdither_options& options,
                      bool inPlace, SBatch& plan) {
    plan.inputs = inputs;
    std::set<std::string> names;
    const CInputs all(inputs);
    for (const std::string& in : inputs) {
        bmpdither_options o = options;
        o.format = in == "-" ? BMPDITHER_FORMAT_BMP : BatchFormat(in, options);
        bmpdither_format f;
        bmpdither_format_info(o.format, &f);
        const std::string name = OutputName(in, f), out = dir + "/" + name;
        const std::string why = CheckOutput(out, o);
        if (!why.empty()) return in + ": " + why;
        if (!inPlace && all.Holds(out)) return InPlaceRefusal(out);
        plan.outputs.push_back(out);
        plan.formats.push_back(o.format);
        plan.clash.push_back(in == "-" || !names.insert(name).second);
    }
    return "";
}

int RunBatch(const SBatch& plan, unsigned jobs, bool quiet, bmpdither_options options) {
    CProgress progress(plan.inputs.size(), !quiet && isatty(STDERR_FILENO));
    const size_t count = plan.inputs.size();
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(count)));
    // The cores are shared: a picture diffused on several threads takes its part of them.
    const unsigned cores = tbd::AvailableCpus();
    options.threads = std::max(1u, cores / n);
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            SFailure why;
            bool ok = false;
            try {
                if (plan.clash[i]) {
                    why.reason = "another input has the same output name, or it is '-'";
                } else {
                    bmpdither_options o = options;
                    o.format = plan.formats[i];
                    ok = DitherOne(plan.inputs[i], plan.outputs[i], o, why);
                }
            } catch (const std::exception& e) {
                why.reason = e.what();
            }
            progress.Report(why.input || ok ? plan.inputs[i] : plan.outputs[i], ok, why.reason);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
    progress.Finish();
    return progress.Failed() == 0 ? kExitOk : kExitFailed;
}

// A missing folder is said once, not once for every picture.
bool OutputFolderUsable(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        std::fprintf(stderr, "%s: %s: cannot use the output folder: %s\n", kTool, dir.c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: %s: the output folder is not a folder\n", kTool, dir.c_str());
        return false;
    }
    return true;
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

void ListMethods() {
    for (int m = 0; m < bmpdither_method_count(); ++m)
        std::printf("%-16s %s\n", bmpdither_method_name(m), bmpdither_method_description(m));
}

void ListColours() {
    uint8_t colours[768], measured[768];
    unsigned count = 0;
    for (int p = 0; bmpdither_choice_name("colours", p) != nullptr; ++p) {
        const char* name = bmpdither_choice_name("colours", p);
        std::printf("%-9s %s\n", name, bmpdither_choice_description("colours", p));
        if (bmpdither_parse_colours(name, colours, measured, &count, nullptr) == BMPDITHER_OK)
            std::printf("%-9s %s\n", "", ColoursText(colours, measured, count).c_str());
    }
}

// A strength from 0 to 1, as a decimal number.
bool ParseStrength(const char* text, double& out) {
    if (text == nullptr || *text == '\0' || std::strchr("0123456789.", *text) == nullptr) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(v >= 0 && v <= 1)) return false;
    out = v;
    return true;
}

enum ELongOnly {
    kListMethods = 1000, kListFormats, kSerpentine, kPalette, kBackground, kMaxPixels, kInPlace, kDpi,
    kModule, kListColours, kMatch, kStrength, kPlanes
};

// parseOnly: only the options are parsed, into it (for the server).
int Run(int argc, char** argv, bmpdither_serve::SPictureOptions* parseOnly = nullptr) {
    std::vector<option> longOptions = {
        {"output-dir", required_argument, nullptr, 'o'},
        {"jobs", required_argument, nullptr, 'j'},
        {"in-place", no_argument, nullptr, kInPlace},
        {"method", required_argument, nullptr, 'm'},
        {"list-methods", no_argument, nullptr, kListMethods},
        {"list-formats", no_argument, nullptr, kListFormats},
        {"serpentine", no_argument, nullptr, kSerpentine},
        {"gray", required_argument, nullptr, 'g'},
        {"palette", required_argument, nullptr, kPalette},
        {"invert", no_argument, nullptr, 'i'},
        {"depth", required_argument, nullptr, 'd'},
        {"format", required_argument, nullptr, 'f'},
        {"background", required_argument, nullptr, kBackground},
        {"max-pixels", required_argument, nullptr, kMaxPixels},
        {"dpi", required_argument, nullptr, kDpi},
        {"module", no_argument, nullptr, kModule},
        {"levels", required_argument, nullptr, 'l'},
        {"colors", required_argument, nullptr, 'c'},
        {"colours", required_argument, nullptr, 'c'},
        {"list-colors", no_argument, nullptr, kListColours},
        {"list-colours", no_argument, nullptr, kListColours},
        {"match", required_argument, nullptr, kMatch},
        {"strength", required_argument, nullptr, kStrength},
        {"planes", no_argument, nullptr, kPlanes},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
    };
    const std::vector<option>& stageOptions = StageOptions();
    longOptions.insert(longOptions.end(), stageOptions.begin(), stageOptions.end());
    longOptions.push_back({nullptr, 0, nullptr, 0});
    CStageArgs stages;
    bmpdither_options options;
    bmpdither_options_init(&options);
    // The tool's defaults, as every peer's: Floyd-Steinberg on luminance in linear light, and
    // palette pictures by their colours. --module puts the module's back.
    options.method = BMPDITHER_METHOD_FLOYD_STEINBERG;
    options.gray = BMPDITHER_GRAY_LINEAR;
    options.palette = BMPDITHER_PALETTE_COLOUR;
    uint8_t colours[768], measured[768];
    std::string outDir, error;
    bool haveOutDir = false, quiet = false, inPlace = false;
    unsigned jobs = tbd::AvailableCpus();
    unsigned long long number = 0;
    argv[0] = const_cast<char*>(kTool);  // getopt_long's own messages begin with it
    int c;
    // Options may come before, between and after the operands; '--' ends them.
    while ((c = getopt_long(argc, argv, "o:j:m:g:id:f:l:c:qhV", longOptions.data(), nullptr)) != -1) {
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
            case kInPlace: inPlace = true; break;
            case 'm':
                if (!Choose("method", "method", optarg, options.method, error))
                    return UsageError(error + " (--list-methods describes them)");
                break;
            case kListMethods: ListMethods(); return kExitOk;
            case kListColours: ListColours(); return kExitOk;
            case kModule:
                options.method = BMPDITHER_METHOD_MODULE;
                options.gray = BMPDITHER_GRAY_MEAN;
                options.palette = BMPDITHER_PALETTE_INDEX;
                break;
            case 'l':
                if (!ParseNumber(optarg, 256, number) || number < 2)
                    return UsageError(std::string("invalid number of gray levels '") + optarg + "': 2 to 256");
                options.levels = static_cast<unsigned>(number);
                break;
            case 'c': {
                bmpdither_error e{};
                if (bmpdither_parse_colours(optarg, colours, measured, &options.colour_count, &e) != BMPDITHER_OK)
                    return UsageError(std::string("--colors: ") + e.reason);
                options.colours = colours;
                options.measured_colours = measured;
                break;
            }
            case kMatch:
                if (!Choose("match", "colour match space", optarg, options.match, error)) return UsageError(error);
                break;
            case kStrength: {
                double s = 1;
                if (!ParseStrength(optarg, s)) return UsageError(std::string("invalid strength '") + optarg + "': 0 to 1");
                options.strength = s == 0 ? BMPDITHER_STRENGTH_NONE : s;
                break;
            }
            case kPlanes: options.planes = 1; break;
            case kListFormats: ListFormats(); return kExitOk;
            case kSerpentine: options.serpentine = 1; break;
            case 'g':
                if (!Choose("gray", "gray rule", optarg, options.gray, error)) return UsageError(error);
                break;
            case kPalette:
                if (!Choose("palette", "palette rule", optarg, options.palette, error)) return UsageError(error);
                break;
            case 'i': options.invert = 1; break;
            case 'd':
                if (!ParseNumber(optarg, 8, number) || (number != 1 && number != 2 && number != 4 && number != 8))
                    return UsageError(std::string("invalid depth '") + optarg + "': 1, 2, 4 or 8");
                options.depth = static_cast<int>(number);
                break;
            case 'f': {
                const int f = bmpdither_format_from_name(optarg);
                const std::string written = "; the formats written are " + FormatList(EFormatList::Keys);
                if (f < 0) return UsageError(std::string("unknown format '") + optarg + "'" + written);
                if (!bmpdither_can_write(f))
                    return UsageError(std::string("cannot write ") + bmpdither_format_name(f) + " files" + written);
                options.format = f;
                break;
            }
            case kBackground:
                if (!Choose("background", "background", optarg, options.background, error)) return UsageError(error);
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
            default:
                if (!CStageArgs::Owns(c)) return UsageError("");  // getopt_long has said what was wrong
                if (!(error = stages.Take(c, optarg, options)).empty()) return UsageError(error);
                break;
        }
    }
    if (!(error = stages.Finish(options)).empty()) return UsageError(error);
    std::vector<std::string> operands(argv + optind, argv + argc);
    if (stages.ListAsked()) return (error = stages.List(operands)).empty() ? kExitOk : UsageError(error);
    if (options.serpentine && bmpdither_method_is_diffusion(options.method) == 0)
        return UsageError(std::string("--serpentine is for error diffusion, and ") + bmpdither_method_name(options.method) +
                          " is an ordered method");
    if (parseOnly != nullptr) {
        if (!operands.empty()) return UsageError("unexpected operand '" + operands[0] + "'");
        parseOnly->Take(options, colours, measured);
        return kExitOk;
    }
    if (haveOutDir) {
        if (operands.empty()) return UsageError("no INPUT given");
        SBatch plan;
        if (!(error = PlanBatch(outDir, operands, options, inPlace, plan)).empty()) return UsageError(error);
        HandleSignals();
        if (!OutputFolderUsable(outDir)) return kExitFailed;
        return RunBatch(plan, jobs, quiet, options);
    }
    if (operands.size() != 2)
        return UsageError("expected INPUT and OUTPUT, got " + std::to_string(operands.size()) +
                          (operands.size() == 1 ? " operand" : " operands") +
                          (operands.size() > 2 ? "; for several inputs, give -o DIR" : ""));
    const std::string& input = operands[0];
    const std::string& output = operands[1];
    if (output == "-" ? isatty(STDOUT_FILENO) != 0 : IsOwnTerminal(output))
        return UsageError("will not write a picture to a terminal; redirect standard output, or name an output file");
    if (!(error = CheckOutput(output, options)).empty()) return UsageError(output + ": " + error);
    if (!inPlace && output != "-" && CInputs({input}).Holds(output)) return UsageError(InPlaceRefusal(output));
    HandleSignals();
    SFailure why;
    if (!DitherOne(input, output, options, why)) {
        ReportFailure(why.input ? input : output, why.reason);
        return kExitFailed;
    }
    return kExitOk;
}

// The server's one way from a request's options to the engine's: the tool's own parser.
bool ParsePictureOptions(const std::vector<std::string>& args, bmpdither_serve::SPictureOptions& out, std::string& error) {
    static std::mutex mutex;  // getopt_long keeps its state in globals
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> copies = args;
    std::vector<char*> argv = {const_cast<char*>(kTool)};
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    optind = 0;  // getopt_long starts over
    opterr = 0;
    g_usageCapture = &error;
    int status = kExitFailed;
    try {
        status = Run(static_cast<int>(argv.size() - 1), argv.data(), &out);
    } catch (const std::exception& e) {
        error = e.what();
    }
    g_usageCapture = nullptr;
    opterr = 1;
    return status == kExitOk;
}

int RunServe(int argc, char** argv) {
#ifdef TBD_HAVE_SERVE
    return bmpdither_serve::RunServe(argc, argv, ParsePictureOptions);
#else
    (void)argc, (void)argv;
    std::fprintf(stderr, "%s: serve is not built in (it needs libmicrohttpd at build time)\n", kTool);
    return kExitUsage;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc > 1 && std::strcmp(argv[1], "serve") == 0) return RunServe(argc - 1, argv + 1);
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
