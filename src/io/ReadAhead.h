// A byte source read in order in small pieces (a format library's stream callback asks for a
// few kilobytes at a time), served from a window read ahead in large reads, so that a file is
// not read one system call per piece. Where asked, the reading runs on a thread of its own,
// ahead of the reader, and a watch sees every byte before it is served: a check of the bytes
// (a format's checksums) then costs the reader nothing.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Buffer.h"
#include "ByteSource.h"

namespace tbd {

// Sees the bytes a read-ahead reads, in order, each once, before any of them is served.
// Where the reader has skipped bytes it never asked for, `offset` jumps forward past them.
class CByteWatch {
public:
    virtual ~CByteWatch() = default;
    virtual void Pass(uint64_t offset, const uint8_t* bytes, size_t n) = 0;
};

class CReadAhead final : public CByteSource {
public:
    // `inner` and `watch` must outlive this source. With `threaded`, a source larger than the
    // window is read ahead on a thread of its own (where one can be had).
    explicit CReadAhead(CByteSource& inner, CByteWatch* watch = nullptr, bool threaded = false);
    ~CReadAhead() override;
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    uint64_t Size() const override { return m_size; }
    // Reads in order are served from the window; a read back before it goes to the source
    // (those bytes have been watched already), one past it moves it on.
    bool ReadAt(uint64_t offset, uint8_t* dst, size_t n) override;
    // Null: the bytes are served only through ReadAt, where the watch has seen them.
    const uint8_t* Data() const override { return nullptr; }

    static constexpr size_t kWindow = 256 * 1024;  // one read of the source
    static constexpr size_t kAhead = 4 * kWindow;   // how far it reads ahead at most

private:
    bool Advance(std::unique_lock<std::mutex>& lock);
    void Work();
    void LetGo(uint64_t offset);

    CByteSource& m_inner;
    CByteWatch* m_watch;
    const uint8_t* m_memory;  // the source's bytes, where it holds them: nothing is copied
    uint64_t m_size;
    ByteBuffer m_window;  // bytes [m_start, m_end) at their offset modulo m_capacity
    size_t m_capacity = 0;
    bool m_noWindow = false;  // it could not be allocated: reads go to the source as asked

    // Each side sleeps until the other has moved a piece's worth, not a byte's: the reader
    // asks for a few kilobytes at a time.
    std::mutex m_lock;
    std::condition_variable m_room, m_read;
    uint64_t m_start = 0, m_end = 0;  // read and watched
    uint64_t m_wanted = 0;            // nothing before it is asked for any more
    bool m_failed = false;            // the source could not be read at m_end
    bool m_stop = false;
    bool m_threadWaits = false;  // for room in the window
    bool m_readerWaits = false;  // for bytes
    std::thread m_thread;
};

}  // namespace tbd
