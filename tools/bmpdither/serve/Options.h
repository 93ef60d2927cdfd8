// The one way from options by name (the server's defaults, then a request's) to the engine's
// record: the engine's own option table, as the tool takes it.
#pragma once

#include <string>
#include <vector>

#include "Request.h"
#include "bmpdither.h"

namespace bmpdither_serve {

// The tool's defaults, then each option in order (a later one wins), then the device's row under
// the options given beside it, from `devicesFile` ("" for none) or the built-in rows. False with
// the reason.
bool MakeOptions(const std::vector<SOption>& given, const std::string& devicesFile, bmpdither_options& out,
                 std::string& error);

}  // namespace bmpdither_serve
