// The engine's lists of names as the tool shows and checks them: the tool keeps no list of its
// own.
#pragma once

#include <cstdint>
#include <cstdint>
#include <string>
#include <vector>

#include "bmpdither.h"

namespace bmpdither_tool {

// Text from files and names as messages show it: control bytes written as \xNN, so that what
// a file holds can neither hide a message nor act on the terminal (the engine's listings do
// the same).
std::string ShownText(const std::string& text);

// "a, b or c"
std::string Joined(const std::vector<std::string>& items, const char* last = " or ");

// The names an option takes: "mean, rec601, rec709 or linear".
std::string ChoiceList(const char* option);

// Every format the engine describes.
std::vector<bmpdither_format> Formats();

// The first word of a space-separated list.
std::string FirstWord(const char* list);

// The keys of the formats written ("bmp, png, pnm or tiff"), their names, the names of those
// read, or the extensions written files take (".bmp, .png, .pbm or .tif").
enum class EFormatList { Keys, Names, ReadNames, Extensions };
std::string FormatList(EFormatList what, const char* last = " or ");

// A palette as --colors takes it back: #rrggbb, or MEASURED=NATIVE where they differ.
std::string ColoursText(const uint8_t* colours, const uint8_t* measured, unsigned count);

// A palette as --colors takes it back: #rrggbb, or MEASURED=NATIVE where they differ.
std::string ColoursText(const uint8_t* colours, const uint8_t* measured, unsigned count);

}  // namespace bmpdither_tool
