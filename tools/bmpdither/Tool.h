// The tool's name in its messages and its exit statuses.
#pragma once

namespace bmpdither_tool {

constexpr const char* kTool = "bmpdither";

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

}  // namespace bmpdither_tool
