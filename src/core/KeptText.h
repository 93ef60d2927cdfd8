// Reasons made at run time, such as those that name a limit from its constant: the refusals
// return const char*, so each text is kept (once) for the life of the process.
#pragma once

#include <string>

namespace tbd {

// The text, kept; the same text gives the same pointer.
const char* KeptText(const std::string& text);

// A limit as the reasons write it: 1048576, 0.01, -100.
std::string LimitText(double value);

}  // namespace tbd
