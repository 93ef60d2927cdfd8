// The picture options of one request as the tool's parser leaves them, and the parser the tool
// hands the server: the server keeps no option parser of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bmpdither.h"

namespace bmpdither_serve {

struct SPictureOptions {
    bmpdither_options options;
    uint8_t colours[768] = {};
    uint8_t measured[768] = {};

    SPictureOptions() { bmpdither_options_init(&options); }
    SPictureOptions(const SPictureOptions& o) { *this = o; }
    // A palette given by colours points into its own record: a copy points into the copy's.
    SPictureOptions& operator=(const SPictureOptions& o) {
        if (this == &o) return *this;
        options = o.options;
        std::memcpy(colours, o.colours, sizeof colours);
        std::memcpy(measured, o.measured, sizeof measured);
        if (o.options.colours == o.colours) options.colours = colours;
        if (o.options.measured_colours == o.measured) options.measured_colours = measured;
        return *this;
    }
    // Takes options whose palette may point into the caller's arrays, which are copied.
    void Take(const bmpdither_options& o, const uint8_t* callerColours, const uint8_t* callerMeasured) {
        options = o;
        if (o.colours == callerColours && o.colours != nullptr) {
            std::memcpy(colours, callerColours, sizeof colours);
            options.colours = colours;
        }
        if (o.measured_colours == callerMeasured && o.measured_colours != nullptr) {
            std::memcpy(measured, callerMeasured, sizeof measured);
            options.measured_colours = measured;
        }
    }
};

// The tool's long options as arguments ("--levels=4", "--invert") to picture options: true, or
// false with the usage error. Thread-safe.
using FParseOptions = bool (*)(const std::vector<std::string>& args, SPictureOptions& out, std::string& error);

// `bmpdither serve ARGS...` (argv[0] is "serve"): the exit status.
int RunServe(int argc, char** argv, FParseOptions parse);

}  // namespace bmpdither_serve
