// The engine's lists of names as the tool shows and checks them: the tool keeps no list of its
// own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmpdither_tool {

// "a, b or c"
std::string Joined(const std::vector<std::string>& items, const char* last = " or ");

// The names an option takes: "mean, rec601, rec709 or linear".
std::string ChoiceList(const char* option);

// The number of a name an option takes, by the engine's list; else the usage error that lists
// the choices ("unknown gray rule 'x': choose mean, rec601, rec709 or linear").
bool Choose(const char* option, const char* what, const char* value, int& out, std::string& error);

// A palette as --colors takes it back: #rrggbb, or MEASURED=NATIVE where they differ.
std::string ColoursText(const uint8_t* colours, const uint8_t* measured, unsigned count);

}  // namespace bmpdither_tool
