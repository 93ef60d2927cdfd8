#include "KeptText.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace tbd {

const char* KeptText(const std::string& text) {
    static std::mutex lock;
    static std::set<std::string> kept;  // a set's elements stay where they are
    std::lock_guard<std::mutex> hold(lock);
    return kept.insert(text).first->c_str();
}

std::string LimitText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace tbd
