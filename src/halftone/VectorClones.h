// Builds a hot loop several times for x86-64 Linux - AVX2, SSSE3 and the baseline - and
// picks one at load time for the processor at hand. Elsewhere the loop is built once, for
// the target's own vector unit (NEON on ARM, the vector facility on IBM Z) or none.
#pragma once

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TBD_VECTOR_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define TBD_VECTOR_CLONES
#endif
