// Text from files and names as messages and listings show it: control bytes (a terminal's
// escape sequences, carriage returns that overwrite a line) written as \xNN, so that what a
// file holds can neither hide a message nor act on the terminal that shows it.
#pragma once

#include <string>

namespace tbd {

std::string ShownText(const std::string& text);

}  // namespace tbd
