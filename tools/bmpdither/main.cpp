// bmpdither: turns pictures into halftones (black and white, gray levels or a palette's
// colours) from the command line, one at a time or many in parallel. A thin layer over the
// engine's C API (bmpdither.h): its options are the engine's table, its jobs in Batch.cpp.

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Batch.h"
#include "Preview.h"
#include "EngineLists.h"
#include "Folders.h"
#include "Tool.h"
#include "ToolOptions.h"
#include "ToolRules.h"
#include "bmpdither.h"
#include "serve/Serve.h"

namespace {

using namespace bmpdither_tool;

void PrintHelp(const COptionTable& table) {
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
        "%s"
        "\n"
        "The picture stages run in this order after the picture is read (and turned as its EXIF\n"
        "orientation says), before it is dithered: crop, fit or resize, rotation, tone (normalize,\n"
        "sharpen, brightness and contrast, gamma, dot gain); each is off unless given. The\n"
        "resolution written follows the resizing, so that the printed size stays true.\n"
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
        kTool, kTool, reads.c_str(), extensions.c_str(), table.Help().c_str(), kTool, kTool, kTool, kTool, kTool);
}

int UsageError(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kTool, ShownText(message).c_str());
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

// The devices, the devices file's first (no names); else the devices named, in words.
int ListDevices(const char* devicesFile, const std::vector<std::string>& names) {
    std::vector<const char*> which;
    for (const std::string& n : names) which.push_back(n.c_str());
    if (which.empty()) which.push_back(nullptr);
    std::string out;
    for (const char* name : which) {
        char* text = nullptr;
        bmpdither_error e{};
        if (bmpdither_devices_text(devicesFile, name, &text, &e) != BMPDITHER_OK)
            return UsageError(std::string("--") + e.reason);
        out += (out.empty() ? "" : "\n") + std::string(text);
        bmpdither_free(text);
    }
    std::fputs(out.c_str(), stdout);
    return kExitOk;
}

int Run(int argc, char** argv) {
    const COptionTable table;
    // The tool's defaults, as every peer's; --module puts the module's back.
    bmpdither_options options;
    bmpdither_options_recommended(&options);
    std::string outDir, device, devicesFile;
    bool haveOutDir = false, quiet = false, inPlace = false, recursive = false, listDevices = false, describeDevice = false;
    bool havePreview = false;
    std::string preview;
    bool rotationGiven = false;
    unsigned jobs = UsableCpus();
    unsigned long long number = 0;
    argv[0] = const_cast<char*>(kTool);  // getopt_long's own messages begin with it
    int c;
    // Options may come before, between and after the operands; '--' ends them.
    while ((c = getopt_long(argc, argv, table.Short(), table.Long(), nullptr)) != -1) {
        if (const bmpdither_option* o = table.Engine(c)) {
            // a device's row applies last, under the options given beside it
            if (std::strcmp(o->name, "device") == 0) {
                device = optarg;
                continue;
            }
            bmpdither_error e{};
            if (bmpdither_options_set(&options, o->name, optarg, &e) != BMPDITHER_OK)
                return UsageError(std::string("--") + e.reason);
            rotationGiven = rotationGiven || std::strcmp(o->name, "rotate") == 0;
            continue;
        }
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
            case kPreview:
                preview = optarg;
                havePreview = true;
                break;
            case 'r': recursive = true; break;
            case kListMethods: ListMethods(); return kExitOk;
            case kListColours: ListColours(); return kExitOk;
            case kListFormats: ListFormats(); return kExitOk;
            case kListDevices: listDevices = true; break;
            case kHelpDevice: describeDevice = true; break;
            case kDevicesFile: devicesFile = optarg; break;
            case kModule:
                for (const char* name : {"method", "gray", "palette"}) table.SetRecordDefault(options, name);
                break;
            case 'q': quiet = true; break;
            case 'h': PrintHelp(table); return kExitOk;
            case 'V': PrintVersion(); return kExitOk;
            default: return UsageError("");  // getopt_long has said what was wrong
        }
    }
    const char* file = devicesFile.empty() ? nullptr : devicesFile.c_str();
    std::vector<std::string> operands(argv + optind, argv + argc);
    if (describeDevice) {
        if (device.empty()) return UsageError("--help-device describes the device that --device names");
        operands.push_back(device);
    }
    if (listDevices || describeDevice) return ListDevices(file, operands);
    bmpdither_error e{};
    if (!device.empty()) {
        if (bmpdither_options_set_device(&options, device.c_str(), file, rotationGiven ? options.rotate : -1, &e) !=
            BMPDITHER_OK)
            return UsageError(std::string("--") + e.reason);
    } else if (file != nullptr) {
        char* text = nullptr;  // the file is read and judged even when no device is named
        if (bmpdither_devices_text(file, nullptr, &text, &e) != BMPDITHER_OK)
            return UsageError(std::string("--") + e.reason);
        bmpdither_free(text);
    }
    std::string error;
    if (!(error = ToolRefusal(options)).empty()) return UsageError("--" + error);
    if (recursive && !haveOutDir) return UsageError("-r takes the pictures of folders into -o DIR");
    if (haveOutDir) {
        if (havePreview) return UsageError("--preview is for one INPUT and OUTPUT, not -o DIR");
        if (operands.empty()) return UsageError("no INPUT given");
        SInputs inputs;
        if (!(error = GatherInputs(operands, recursive, outDir, inputs)).empty()) return UsageError(error);
        SBatch plan;
        if (!(error = PlanBatch(outDir, inputs.paths, inputs.under, options, inPlace, plan)).empty())
            return UsageError(error);
        HandleSignals();
        if (!OutputFolderUsable(outDir)) return kExitFailed;
        MakeOutputFolders(outDir, inputs.under);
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
    if (havePreview && !(error = PreviewRefusal(preview, input, output)).empty()) return UsageError(error);
    HandleSignals();
    SFailure why;
    if (!DitherOne(input, output, options, why)) {
        ReportFailure(why.input ? input : output, why.reason);
        // what only the picture could tell (a size in mm and no resolution) is still the options'
        return why.code == BMPDITHER_E_BAD_OPTION ? kExitUsage : kExitFailed;
    }
    ReportWarning(input, why.warning);
    if (havePreview) {
        const bmpdither_options shown = PreviewOptions(options);
        if (!DitherOne(input, preview, shown, why)) {
            ReportFailure(why.input ? input : preview, why.reason);
            return kExitFailed;
        }
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc > 1 && std::strcmp(argv[1], "serve") == 0) return bmpdither_serve::RunServe(argc - 1, argv + 1);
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
