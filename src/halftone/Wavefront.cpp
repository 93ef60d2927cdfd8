#include "Wavefront.h"

#include <condition_variable>
#include <mutex>
#include <new>

#include "Cpus.h"
#include "SpinPause.h"

namespace tbd {

namespace {

// Below this many pixels a picture is done before helper threads would have started; a
// thread needs this many pixels of a row to stay ahead of the one below without waiting.
constexpr uint64_t kPixelsForThreads = uint64_t{1} << 18;
constexpr size_t kWidthPerThread = 2048;
// A unit waits by spinning while the unit above moves on: its thread is running and reports
// every few hundred pixels, so that it gets there in microseconds, far sooner than a sleeper
// would be woken. Once it stands still for a whole spin (its thread not running, or waiting in
// its turn), the unit yields its processor in turns for a while, so that a thread that needs
// the processor gets it, and only then sleeps: a sleeper's wake costs both threads tens of
// microseconds, and one late unit put every unit below it to sleep in turn.

}  // namespace

unsigned ThreadBudget(unsigned asked, unsigned busy) { return ThreadBudget(asked, busy, AvailableCpus()); }

unsigned ThreadBudget(unsigned asked, unsigned busy, unsigned cpus) {
    const unsigned least = cpus < 2 ? 1 : 2;
    const unsigned free = cpus > busy && cpus - busy > least ? cpus - busy : least;
    const unsigned n = asked == 0 || asked > free ? free : asked;
    return n == 0 ? 1 : n;
}

unsigned WavefrontThreads(unsigned budget, size_t width, size_t height, bool serpentine, unsigned most) {
    if (serpentine || uint64_t{width} * height < kPixelsForThreads) return 1;
    unsigned n = budget < most ? budget : most;
    const size_t byWidth = width / kWidthPerThread;
    if (n > byWidth) n = byWidth == 0 ? 1 : static_cast<unsigned>(byWidth);
    if (n > height) n = static_cast<unsigned>(height);
    return n == 0 ? 1 : n;
}

// How far one thread's unit has come, (unit << 32) | finished pixels of its last row, for the
// thread of the unit below to wait on. A slot's units only grow, so a larger value means the
// unit asked about is finished.
class alignas(64) CProgressSlot {
public:
    void Publish(uint64_t v) {
        m_value.store(v, std::memory_order_seq_cst);
        // Only the report the sleeper waits for wakes it: a report every chunk would otherwise
        // cost a system call each while the sleeper is on its way.
        if (m_waiters.load(std::memory_order_seq_cst) != 0 && v >= m_wanted.load(std::memory_order_seq_cst)) Wake();
    }
    void Wake() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_wake.notify_all();
    }
    bool WaitAtLeast(uint64_t want, const std::atomic<bool>& givenUp) {
        uint64_t have = m_value.load(std::memory_order_acquire);
        if (have >= want) return true;
        for (uint64_t seen = have;; seen = have) {
            const bool moved = SpinOrYieldUntil([&] {
                have = m_value.load(std::memory_order_acquire);
                return have != seen || givenUp.load(std::memory_order_relaxed);
            });
            if (have >= want || givenUp.load(std::memory_order_relaxed)) return !givenUp.load(std::memory_order_relaxed);
            if (!moved) break;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        m_wanted.store(want, std::memory_order_seq_cst);
        m_waiters.fetch_add(1, std::memory_order_seq_cst);
        while (m_value.load(std::memory_order_seq_cst) < want && !givenUp.load(std::memory_order_seq_cst))
            m_wake.wait(lock);
        m_waiters.fetch_sub(1, std::memory_order_relaxed);
        return !givenUp.load(std::memory_order_relaxed);
    }

private:
    std::atomic<uint64_t> m_value{0};
    std::atomic<int> m_waiters{0};
    std::atomic<uint64_t> m_wanted{0};  // what the one thread that waits on a slot waits for
    std::mutex m_lock;
    std::condition_variable m_wake;
};

CWavefront::CWavefront() = default;
CWavefront::~CWavefront() = default;

unsigned CWavefront::Start(unsigned threads, size_t width) {
    m_width = width;
    m_threads = 1;
    if (threads > 1) {
        m_slots.reset(new (std::nothrow) CProgressSlot[threads]);
        if (m_slots) m_threads = m_team.Prepare(threads);
    }
    return m_threads;
}

CProgressSlot& CWavefront::SlotOf(uint64_t unit) const { return m_slots[static_cast<size_t>((unit - m_first) % m_active)]; }

bool CWavefront::Await(uint64_t unit, size_t needed) const {
    return SlotOf(unit).WaitAtLeast(unit << 32 | needed, m_givenUp);
}

void CWavefront::Publish(uint64_t unit, size_t done) const { SlotOf(unit).Publish(unit << 32 | done); }

void CWavefront::GiveUp() {
    m_givenUp.store(true, std::memory_order_seq_cst);
    for (unsigned t = 0; t < m_active; ++t) m_slots[t].Wake();
}

void CWavefront::Run(uint64_t units, CFunctionRef<void(uint64_t)> work) {
    m_first = m_next;
    m_next += units;
    // A thread is worth its place for two units at least; the units of a band keep their
    // threads for the band, so that a slot's units only grow.
    m_active = m_threads;
    if (units < uint64_t{2} * m_active) m_active = units / 2 > 1 ? static_cast<unsigned>(units / 2) : 1;
    if (m_active == 1) {
        for (uint64_t u = m_first; u < m_next && !GivenUp(); ++u) work(u);
        return;
    }
    auto share = [&](unsigned slot) {
        for (uint64_t u = m_first + slot; u < m_next && !GivenUp(); u += m_active) work(u);
    };
    m_team.Run(m_active, share);
}

}  // namespace tbd
