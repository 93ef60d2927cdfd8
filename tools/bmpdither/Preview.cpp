#include "Preview.h"

#include "Batch.h"

namespace bmpdither_tool {

bmpdither_options PreviewOptions(const bmpdither_options& options) {
    bmpdither_options o = options;
    o.format = BMPDITHER_FORMAT_PNG;
    o.depth = 0;
    // what only the output's own format takes: its planes, bits and printer commands
    o.planes = 0;
    o.set_bits = 0;
    o.feed = 0;
    o.cut = 0;
    o.invert = 0;  // the panel shows its inks, whatever bytes drive them
    // matching and error use the measured colours, so the halftone is the same
    if (o.colours != nullptr && o.measured_colours != nullptr) o.colours = o.measured_colours;
    return o;
}

std::string PreviewRefusal(const std::string& preview, const std::string& input, const std::string& output) {
    if (preview.empty()) return "--preview needs a file name";
    if (input == "-") return "--preview reads the input a second time: give a file, not standard input";
    if (preview == "-" || preview == output || CInputs({output}).Holds(preview))
        return preview + ": the preview would replace the output";
    if (CInputs({input}).Holds(preview)) return preview + ": the preview would replace the input";
    return "";
}

}  // namespace bmpdither_tool
