#include "shell/processor.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

bool Processor::hasAvx2() {
#if defined(__x86_64__)
    // Asked on first use, once every constructor (the processor's detection among them) ran.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

bool Processor::hasHaswellFeatures() {
#if defined(__x86_64__)
    static const bool haswell = [] {
        unsigned int a = 0;
        unsigned int b = 0;
        unsigned int c = 0;
        unsigned int d = 0;
        if (!hasAvx2() || __get_cpuid(1, &a, &b, &c, &d) == 0) {
            return false;
        }
        // SSE3, SSSE3, FMA, SSE4.1, SSE4.2, MOVBE, POPCNT, AVX, F16C, RDRAND.
        constexpr unsigned int leaf1 = bit_SSE3 | bit_SSSE3 | bit_FMA | bit_SSE4_1 | bit_SSE4_2 |
                                       bit_MOVBE | bit_POPCNT | bit_AVX | bit_F16C | bit_RDRND;
        if ((c & leaf1) != leaf1 || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
            return false;
        }
        constexpr unsigned int leaf7 = bit_BMI | bit_AVX2 | bit_BMI2;
        return (b & leaf7) == leaf7;
    }();
    return haswell;
#else
    return false;
#endif
}
