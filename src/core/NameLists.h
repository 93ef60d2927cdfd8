// Names as the tables keep them: lower-case words, several in one string separated by spaces
// ("tif tiff"), matched without regard to case (ASCII only: names are ASCII).
#pragma once

#include <string>

namespace tbd {

std::string LowerAscii(const char* text);
// Whether a space-separated list holds the word (which is lower case already).
bool NameListHas(const char* list, const std::string& word);
// A space-separated list in words, as refusals write it: "1 2 4 8" is "1, 2, 4 or 8".
std::string ListInWords(const char* list);

}  // namespace tbd
