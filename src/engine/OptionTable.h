// The options by name over the one list (OptionRows.h): their descriptions, the one parser of
// their values as the tool spells them, the recommended defaults and devices from a file.
#pragma once

#include <cstddef>
#include <string>

#include "bmpdither.h"

namespace tbd {

size_t OptionCount();
// The row's description, or null past the end.
const bmpdither_option* OptionAt(size_t index);

// Sets one option; false with the reason ("gamma=0: a number from 0.01 to 100") when the name
// or the value is refused, the record then unchanged.
bool SetOption(bmpdither_options& options, const char* name, const char* value, std::string& why);

// Whether every number and choice the record holds is one its row takes (0, its default, too):
// false with the reason, in the setter's words, by the field's name ("dot_gain=30: a number from
// 0 to 25", "fit=9: choose auto, contain, ...").
bool RecordValuesTaken(const bmpdither_options& options, std::string& why);

// The defaults of the tool and the packages in the first `size` bytes of a caller's record.
void RecommendedOptions(bmpdither_options* options, size_t size);

// A device (from the devices file's rows, then the built-in table) applied to the fields left
// at 0; `rotation` -1 or the rotation given beside it. False with the reason.
bool SetDevice(bmpdither_options& options, const char* name, const char* devicesFile, int rotation, std::string& why);
// Every device as a devices file's lines (`name` null), or the device `name` in words.
bool DevicesText(const char* devicesFile, const char* name, std::string& out, std::string& why);

}  // namespace tbd
