// The tool's options for the picture stages (size and placement, rotation, tone) and for
// devices, as the engine's option fields. The device table and the devices file are the
// library's (DeviceTable.h, DevicesFile.h); a device's row is applied as the engine applies
// its own `device` option, so that the rows of a devices file work the same.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

#include "DeviceTable.h"
#include "bmpdither.h"

namespace bmpdither_tool {

// getopt_long's codes for these options start here.
constexpr int kFirstStageOption = 2000;

// Their entries for getopt_long's table (without the terminating one).
const std::vector<option>& StageOptions();

// The lines of --help that describe them.
const char* StageHelp();

class CStageArgs {
public:
    // Whether `code` is one of these options.
    static bool Owns(int code);
    // Takes one of them and its value (null when it has none) into the fields: "" or the usage
    // error, naming the option and the bad part of its value.
    std::string Take(int code, const char* value, bmpdither_options& options);
    // After every option: the devices file read and the device's row applied, so that the
    // options given beside it win. "" or the usage error.
    std::string Finish(bmpdither_options& options);

    bool ListAsked() const { return m_list || m_describe; }
    // --list-devices: every device, the devices file's rows first, in the file's form; or, with
    // `names` (the operands) or --help-device, those rows in words. "" or the usage error.
    std::string List(const std::vector<std::string>& names) const;

private:
    std::string m_device, m_devicesFile;
    bool m_rotationGiven = false, m_list = false, m_describe = false;
    std::vector<tbd::SDevice> m_rows;  // the devices file's
};

}  // namespace bmpdither_tool
