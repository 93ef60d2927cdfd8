// The tool's options: its own (folders, jobs, lists, help) and the engine's table read back
// through bmpdither_option_info, as getopt_long's table and as --help's lines.
#pragma once

#include <getopt.h>

#include <deque>
#include <string>
#include <vector>

#include "bmpdither.h"

namespace bmpdither_tool {

// The codes getopt_long gives the tool's own options without a letter.
enum EToolOption {
    kInPlace = 1000, kModule, kListMethods, kListFormats, kListColours, kListDevices, kHelpDevice, kDevicesFile,
    kPreview,
};

class COptionTable {
public:
    COptionTable();
    const option* Long() const { return m_long.data(); }
    const char* Short() const { return m_short.c_str(); }
    // The engine's option getopt_long's code stands for, or null for one of the tool's own.
    const bmpdither_option* Engine(int code) const;
    // The lines of --help that describe every option.
    std::string Help() const;
    // Sets an engine option to its record's default (the module's behaviour).
    void SetRecordDefault(bmpdither_options& options, const char* name) const;

private:
    std::vector<bmpdither_option> m_engine;
    std::deque<std::string> m_aliases;
    std::vector<option> m_long;
    std::string m_short;
};

}  // namespace bmpdither_tool
