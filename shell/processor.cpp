#include "shell/processor.h"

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
