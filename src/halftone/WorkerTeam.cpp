#include "WorkerTeam.h"

#include "SpinPause.h"

namespace tbd {

CWorkerTeam::~CWorkerTeam() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads) t.join();
}

void CWorkerTeam::Serve(unsigned index) {
    uint64_t seen = 0;
    for (;;) {
        SpinOrYieldUntil([&] { return m_posted.load(std::memory_order_acquire) != seen; });
        const CFunctionRef<void(unsigned)>* share;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [&] { return m_stop || (m_round != seen && index < m_shares); });
            if (m_stop) return;
            seen = m_round;
            share = m_share;
        }
        (*share)(index);
        if (m_pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_done.notify_one();
        }
    }
}

unsigned CWorkerTeam::Prepare(unsigned wanted) {
    // Thread i serves share i + 1.
    while (m_threads.size() + 1 < wanted) {
        try {
            m_threads.emplace_back([this, i = static_cast<unsigned>(m_threads.size()) + 1] { Serve(i); });
        } catch (...) {
            break;
        }
    }
    const size_t team = m_threads.size() + 1;
    return wanted < team ? wanted : static_cast<unsigned>(team);
}

void CWorkerTeam::Run(unsigned shares, CFunctionRef<void(unsigned)> share) {
    if (shares <= 1) {
        if (shares == 1) share(0);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_share = &share;
        m_shares = shares;
        m_pending.store(shares - 1, std::memory_order_relaxed);
        ++m_round;
        m_posted.store(m_round, std::memory_order_release);
    }
    m_wake.notify_all();
    share(0);
    if (SpinOrYieldUntil([&] { return m_pending.load(std::memory_order_acquire) == 0; })) return;
    std::unique_lock<std::mutex> hold(m_lock);
    m_done.wait(hold, [&] { return m_pending.load(std::memory_order_acquire) == 0; });
}

}  // namespace tbd
