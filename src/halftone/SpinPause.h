// What a thread does while it spins on another's progress: the processor's pause hint where
// there is one (it spares the sibling hyperthread and the memory bus), else it yields.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#else
#include <thread>
#endif

namespace tbd {

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace tbd
