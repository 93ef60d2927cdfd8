// What a thread does while it spins on another's progress: the processor's pause hint where
// there is one (it spares the sibling hyperthread and the memory bus), else it yields. And the
// one bounded spin every wait of the halftone threads takes before it sleeps.
#pragma once

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tbd {

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#else
    std::this_thread::yield();
#endif
}

// How long a thread keeps checking before it sleeps until told: long enough to cover the usual
// jitter between threads that run at once (a few microseconds to some tens), short next to a
// band's time. Counted in pauses, not read from a clock.
constexpr int kSpinPauses = 512;

// Checks `ready` for a while; whether it held.
template <class Ready>
bool SpinUntil(Ready ready) {
    for (int i = 0; i < kSpinPauses; ++i) {
        if (ready()) return true;
        SpinPause();
    }
    return ready();
}

// SpinUntil, then for a while longer the processor given up in turns (a yield each check), so
// that a thread whose partner is late by some tens of microseconds (a band's last units, a
// thread that was preempted) is not put to sleep and woken, which costs both of them more than
// the wait, while a thread that needs this processor gets it: some hundreds of microseconds on
// an idle processor. A yield to a thread that is ready to run on the same processor (another
// process's, or one of ours put there) gives it a whole time slice, milliseconds, so the turns
// are bounded in time as well: with every processor busy, a wait of 200 turns lasted up to 200
// slices, and 8192^2 on 4 processors each busy with another process took 13 s instead of 1.
constexpr int kSpinYields = 200;
constexpr std::chrono::microseconds kYieldTime{100};

template <class Ready>
bool SpinOrYieldUntil(Ready ready, int yields = kSpinYields) {
    if (SpinUntil(ready)) return true;
    const auto until = std::chrono::steady_clock::now() + kYieldTime;
    for (int i = 0; i < yields; ++i) {
        std::this_thread::yield();
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return false;
}

}  // namespace tbd
