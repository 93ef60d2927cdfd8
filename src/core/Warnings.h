// What a reader repaired or guessed at while a picture still came out whole (a JPEG's
// extraneous bytes, a bad Huffman code libjpeg filled in): the first such warning of a job, in
// the words of the library that gave it. Several decoders of one picture may warn at once.
#pragma once

#include <mutex>
#include <string>

namespace tbd {

class CWarnings {
public:
    void Add(const char* text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_first.empty()) m_first = text;
    }
    std::string First() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_first;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_first;
};

}  // namespace tbd
