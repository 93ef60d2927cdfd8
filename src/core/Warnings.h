// What a reader repaired or guessed at while a picture still came out whole (a JPEG's
// extraneous bytes, a bad Huffman code libjpeg filled in): the first such warning of a job, in
// the words of the library that gave it. Several decoders of one picture may warn at once.
// Beside them, notes: what the engine chose for the picture (verbose), a line each.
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
    void Note(const char* line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes += line;
        m_notes += '\n';
    }
    // The notes, each line ended by a newline; "" when none.
    std::string Notes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notes;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_first;
    std::string m_notes;
};

}  // namespace tbd
