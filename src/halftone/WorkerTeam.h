// A few threads kept for one picture's bands: a band's work is split into shares, the
// calling thread takes the first and the team the others, and Run returns once all are done.
// Starting threads once per picture instead of once per band matters: a band of an 8192-pixel
// wide picture is worth a few tenths of a millisecond per thread. A thread between bands, and
// the caller at a band's end, spin a moment and then yield the processor in turns for a
// while (SpinOrYieldUntil), then sleep until told.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "FunctionRef.h"

namespace tbd {

class CWorkerTeam {
public:
    CWorkerTeam() = default;
    CWorkerTeam(const CWorkerTeam&) = delete;
    CWorkerTeam& operator=(const CWorkerTeam&) = delete;
    ~CWorkerTeam();

    // Starts threads (the first time they are needed) so that `wanted` shares can run at
    // once, and says how many can: fewer where threads cannot be started.
    unsigned Prepare(unsigned wanted);
    // Runs share(0) .. share(shares - 1) at once, share 0 on this thread and the others on
    // the team's; `shares` is what Prepare said at most. The shares must not throw.
    void Run(unsigned shares, CFunctionRef<void(unsigned)> share);

private:
    void Serve(unsigned index);

    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const CFunctionRef<void(unsigned)>* m_share = nullptr;
    uint64_t m_round = 0;                 // counts the calls of Run, so that a thread takes each share once
    std::atomic<uint64_t> m_posted{0};    // m_round, for threads to watch before they sleep
    unsigned m_shares = 0;                // of the current round
    std::atomic<unsigned> m_pending{0};   // shares of the current round not done yet
    bool m_stop = false;
};

}  // namespace tbd
