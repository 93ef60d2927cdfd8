#include "WorkerTeam.h"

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
        const CFunctionRef<void(unsigned)>* share;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [&] { return m_stop || (m_round != seen && index < m_shares); });
            if (m_stop) return;
            seen = m_round;
            share = m_share;
        }
        (*share)(index);
        std::lock_guard<std::mutex> hold(m_lock);
        if (--m_pending == 0) m_done.notify_one();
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
        m_pending = shares - 1;
        ++m_round;
    }
    m_wake.notify_all();
    share(0);
    std::unique_lock<std::mutex> hold(m_lock);
    m_done.wait(hold, [&] { return m_pending == 0; });
}

}  // namespace tbd
