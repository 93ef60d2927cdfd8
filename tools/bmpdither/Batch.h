// The tool's jobs: one picture, or many into a folder in parallel with a progress line, the
// checks made before any is read (output names and formats, an output that is an input, a
// terminal as output), and the signal handler that removes unfinished outputs.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "bmpdither.h"

namespace bmpdither_tool {

// The processors this process may run on.
unsigned UsableCpus();

// From here on, an interruption removes the outputs being written (finished ones stay).
void HandleSignals();

struct SFailure {
    bool input = true;  // whether the input (or else the output) is the file to name
    std::string reason;
    std::string warning;  // on success: the damage the reader repaired
    int code = 0;         // the engine's, for a failed job
};

// Dithers one picture; '-' stands for standard input or output. True on success.
bool DitherOne(const std::string& input, const std::string& output, const bmpdither_options& options, SFailure& why);

// The one line that reports a failed picture: the file (an empty name shows as '') and why;
// or a picture read with a warning.
void ReportFailure(const std::string& name, const std::string& reason);
void ReportWarning(const std::string& name, const std::string& warning);

// A regular file's identity, to tell when an output is one of the inputs.
struct SFileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const SFileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// The inputs' files, by identity and by name.
class CInputs {
public:
    explicit CInputs(const std::vector<std::string>& inputs);
    // Whether an output names one of the inputs: the same file, or the same name of one that
    // exists.
    bool Holds(const std::string& output) const;

private:
    std::set<SFileId> m_ids;
    std::set<std::string> m_names;
};

// Whether `path` names a terminal the process is attached to.
bool IsOwnTerminal(const std::string& path);

std::string InPlaceRefusal(const std::string& output);

// A job's checks before any work: the format and depth it would write. Empty when fine.
std::string CheckOutput(const std::string& output, const bmpdither_options& options);

struct SBatch {
    std::vector<std::string> inputs, outputs;
    std::vector<int> formats;
    std::vector<std::string> clash;  // why a picture is not written, when its output is another's
};

// Names every output of a batch (each under its folder `under` in DIR: "" or "a/b/") and
// checks them, before any picture is read: a usage error (returned) stops the batch, a clash
// fails the later picture, naming the earlier.
std::string PlanBatch(const std::string& dir, const std::vector<std::string>& inputs,
                      const std::vector<std::string>& under, const bmpdither_options& options, bool inPlace,
                      SBatch& plan);

// The format of a file by its first bytes, or -1 (missing, unreadable, or no picture).
int FormatOfFile(const std::string& path);

// Dithers the pictures of a plan on `jobs` workers; the exit status.
int RunBatch(const SBatch& plan, unsigned jobs, bool quiet, bmpdither_options options);

// A missing folder is said once, not once for every picture.
bool OutputFolderUsable(const std::string& dir);

}  // namespace bmpdither_tool
