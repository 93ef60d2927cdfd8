// The one scheduler of error diffusion, gray or colour: a band's rows go out in units (a row,
// or rows side by side) to a team of threads, in turn, and a unit runs its row a chunk of
// pixels at a time, each chunk once the unit above has done the pixels it reads. The kernels
// keep their per-pixel loops; they only tell the scheduler how far they have come. Whatever
// the thread count, every pixel sees the same errors, so the output is the same byte for byte.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FunctionRef.h"
#include "WorkerTeam.h"

namespace tbd {

// The processors a picture's halftone may take: `asked` (0: all this process may run on),
// never more than those less the `busy` ones the pipeline's other stages (the reader, a
// converter, the writer) take; at least 1, and at least 2 where the process has two: the
// diffusion is most of the work, and the stages that move bytes wait most of the time, so
// that leaving them a processor of two would halve the diffusion to spare them little.
unsigned ThreadBudget(unsigned asked, unsigned busy);
// The same for a process that may run on `cpus` processors.
unsigned ThreadBudget(unsigned asked, unsigned busy, unsigned cpus);

// The threads worth a wavefront over a picture, out of `budget`: at most `most`, no more than
// the rows and a row's width keep busy, and one for serpentine rows (a reversed row needs all
// of the row above) and small pictures.
unsigned WavefrontThreads(unsigned budget, size_t width, size_t height, bool serpentine, unsigned most);

class CProgressSlot;

class CWavefront {
public:
    CWavefront();
    ~CWavefront();
    CWavefront(const CWavefront&) = delete;
    CWavefront& operator=(const CWavefront&) = delete;

    // `threads` for rows of `width` pixels; says how many it has: fewer where threads or their
    // slots cannot be had.
    unsigned Start(unsigned threads, size_t width);
    unsigned Threads() const { return m_threads; }

    // Runs the band's `units` units, work(u) for u its unit's number in the picture's
    // sequence, and returns when all are done. The work must not throw.
    void Run(uint64_t units, CFunctionRef<void(uint64_t)> work);

    // In unit u's work: waits until the unit above has done the first `needed` pixels of its
    // last row (the chunk's end, the taps' reach and a lead), then reports that u's last row
    // has done `done`; false when the band has been given up.
    bool Step(uint64_t unit, size_t done, size_t needed) const {
        if (m_active <= 1) return true;
        if (unit != m_first && !Await(unit - 1, needed < m_width ? needed : m_width)) return false;
        Publish(unit, done);
        return true;
    }
    // Unit u has begun (making its rows, say): the unit below, which sees the unit above move,
    // keeps spinning for it instead of going to sleep.
    void Begin(uint64_t unit) const {
        if (m_active > 1) Publish(unit, 0);
    }
    // Unit u's last row is done.
    void Finish(uint64_t unit) const {
        if (m_active > 1) Publish(unit, m_width);
    }
    // Gives the band up (a unit failed): the units waiting return false.
    void GiveUp();
    bool GivenUp() const { return m_givenUp.load(std::memory_order_relaxed); }

private:
    bool Await(uint64_t unit, size_t needed) const;
    void Publish(uint64_t unit, size_t done) const;
    CProgressSlot& SlotOf(uint64_t unit) const;

    CWorkerTeam m_team;
    std::unique_ptr<CProgressSlot[]> m_slots;  // one a thread
    unsigned m_threads = 1;
    unsigned m_active = 1;   // the threads of the band running
    uint64_t m_first = 0;    // its first unit
    uint64_t m_next = 0;     // the next band's
    size_t m_width = 0;
    std::atomic<bool> m_givenUp{false};
};

}  // namespace tbd
