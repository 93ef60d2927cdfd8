#include "Batch.h"

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "EngineLists.h"
#include "Tool.h"

namespace bmpdither_tool {
namespace {

std::atomic<bool> g_progressShown{false};

extern "C" void OnSignal(int sig) {
    bmpdither_remove_temporaries();
    if (g_progressShown.load()) {
        const char nl = '\n';
        (void)!write(STDERR_FILENO, &nl, 1);
    }
    _exit(128 + sig);
}

bool WriteAll(FILE* f, const void* data, size_t n) { return std::fwrite(data, 1, n, f) == n && std::fflush(f) == 0; }

}  // namespace

// Only a regular file is looked at: the bytes of a pipe are the job's.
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

unsigned UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void HandleSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    // a write past the file size limit (ulimit -f) fails with EFBIG, as one to a full disk
    // does, and the job is refused with its temporary removed, in place of the process killed
    signal(SIGXFSZ, SIG_IGN);
}

// --- One picture

// Dithers one picture; '-' stands for standard input or output. True on success.
bool DitherOne(const std::string& input, const std::string& output, const bmpdither_options& options, SFailure& why) {
    const std::string in = input == "-" ? "/dev/stdin" : input;  // the engine reads a pipe to its end
    bmpdither_error error{};
    if (output != "-") {
        if (bmpdither_file(in.c_str(), output.c_str(), &options, &error) == BMPDITHER_OK) {
            why.warning = error.reason;
            return true;
        }
        why = {error.subject != BMPDITHER_SUBJECT_OUTPUT, error.reason, "", error.code};
        return false;
    }
    // The whole picture is encoded before the first byte goes out, so a failure never
    // leaves a partial picture on standard output.
    void* bytes = nullptr;
    size_t size = 0;
    if (bmpdither_file_to_memory(in.c_str(), &options, &bytes, &size, &error) != BMPDITHER_OK) {
        why = {error.subject != BMPDITHER_SUBJECT_OUTPUT, error.reason, "", error.code};
        return false;
    }
    why.warning = error.reason;
    const bool ok = WriteAll(stdout, bytes, size);
    bmpdither_free(bytes);
    if (!ok) why = {false, std::string("cannot write standard output: ") + std::strerror(errno), "", 0};
    return ok;
}

void ReportFailure(const std::string& name, const std::string& reason) {
    // names and reasons echo what files hold and are called: their control bytes escaped
    std::fprintf(stderr, "%s: %s: %s\n", kTool, name.empty() ? "''" : ShownText(name).c_str(), ShownText(reason).c_str());
}
// A success's reason: a warning or "", then (verbose) the engine's notes, a line each.
void ReportWarning(const std::string& name, const std::string& said) {
    const size_t end = said.find('\n');
    const std::string warning = said.substr(0, end);
    if (!warning.empty()) ReportFailure(name, "warning: " + warning);
    for (size_t at = end; at != std::string::npos && at + 1 < said.size();) {
        const size_t next = said.find('\n', at + 1);
        ReportFailure(name, said.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
}

// --- Many pictures

namespace {

class CProgress {
public:
    CProgress(size_t total, bool show) : m_total(total), m_show(show) { g_progressShown = show; }
    void Report(const std::string& name, bool ok, const SFailure& why) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_done;
        if (m_show && (!ok || !why.warning.empty())) std::fputs("\r\033[K", stderr);
        if (!ok) {
            ++m_failed;
            ReportFailure(name, why.reason);
        } else {
            ReportWarning(name, why.warning);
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

// The format a batch writes a picture in: --format's, else its own family's where this build
// writes it (JPEG as PNG), else BMP.
int BatchFormat(const std::string& input, const bmpdither_options& options) {
    if (options.format != BMPDITHER_FORMAT_AUTO) return options.format;
    bmpdither_format f;
    const int own = FormatOfFile(input);
    if (own < 0 || bmpdither_format_info(own, &f) != BMPDITHER_OK) return BMPDITHER_FORMAT_BMP;
    return bmpdither_can_write(f.kept_as) ? f.kept_as : BMPDITHER_FORMAT_BMP;
}

bool RegularFileId(const std::string& path, SFileId& id) {
    struct stat st {};
    const int rc = path == "-" ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st);
    if (rc != 0 || !S_ISREG(st.st_mode)) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

}  // namespace

CInputs::CInputs(const std::vector<std::string>& inputs) {
    for (const std::string& in : inputs) {
        SFileId id{};
        if (RegularFileId(in, id)) m_ids.insert(id);
        m_names.insert(in);
    }
}

bool CInputs::Holds(const std::string& output) const {
    SFileId id{};
    if (RegularFileId(output, id)) return m_ids.count(id) != 0;
    struct stat st {};
    return m_names.count(output) != 0 && stat(output.c_str(), &st) == 0;
}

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

// Names every output of a batch and checks them, before any picture is read: a usage error
// (returned) stops the batch, a clash fails one picture.
std::string PlanBatch(const std::string& dir, const std::vector<std::string>& inputs,
                      const std::vector<std::string>& under, const bmpdither_options& options, bool inPlace,
                      SBatch& plan) {
    plan.inputs = inputs;
    std::map<std::string, std::string> taken;  // output name under DIR -> the input it is for
    const CInputs all(inputs);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& in = inputs[i];
        bmpdither_options o = options;
        o.format = in == "-" ? BMPDITHER_FORMAT_BMP : BatchFormat(in, options);
        bmpdither_format f;
        bmpdither_format_info(o.format, &f);
        const std::string name = under[i] + OutputName(in, f), out = dir + "/" + name;
        const std::string why = CheckOutput(out, o);
        if (!why.empty()) return in + ": " + why;
        if (!inPlace && all.Holds(out)) return InPlaceRefusal(out);
        plan.outputs.push_back(out);
        plan.formats.push_back(o.format);
        const auto earlier = taken.emplace(name, in);
        plan.clash.push_back(in == "-"          ? "standard input has no name to write under in a folder"
                             : !earlier.second ? out + " is the output of " + earlier.first->second +
                                                     " too; this one is not written"
                                               : "");
    }
    return "";
}

int RunBatch(const SBatch& plan, unsigned jobs, bool quiet, bmpdither_options options) {
    CProgress progress(plan.inputs.size(), !quiet && isatty(STDERR_FILENO));
    const size_t count = plan.inputs.size();
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(count)));
    // The cores are shared: a picture diffused on several threads takes its part of them.
    const unsigned cores = UsableCpus();
    options.threads = std::max(1u, cores / n);
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            SFailure why;
            bool ok = false;
            try {
                if (!plan.clash[i].empty()) {
                    why.reason = plan.clash[i];
                } else {
                    bmpdither_options o = options;
                    o.format = plan.formats[i];
                    ok = DitherOne(plan.inputs[i], plan.outputs[i], o, why);
                }
            } catch (const std::exception& e) {
                why.reason = e.what();
            }
            progress.Report(why.input || ok ? plan.inputs[i] : plan.outputs[i], ok, why);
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


}  // namespace bmpdither_tool
