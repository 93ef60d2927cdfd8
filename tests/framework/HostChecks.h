// Counting checks for the host programs, which report "N passed, M failed" as CTest reads it.
#pragma once

#include <cstdio>

namespace hostchecks {

inline int g_checks = 0, g_failed = 0;

inline void Check(bool ok, const char* what) {
    ++g_checks;
    if (!ok) {
        ++g_failed;
        std::printf("FAIL %s\n", what);
    }
}

// Prints the summary; the program's exit code.
inline int Report() {
    std::printf("%d passed, %d failed\n", g_checks - g_failed, g_failed);
    return g_failed == 0 ? 0 : 1;
}

}  // namespace hostchecks
