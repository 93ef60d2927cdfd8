// What a thread does while it spins on another's progress: the processor's pause hint where
// there is one (it spares the sibling hyperthread and the memory bus), else it yields. And the
// one bounded spin every wait of the halftone threads takes before it sleeps.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif !defined(__aarch64__)
#include <thread>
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

}  // namespace tbd
