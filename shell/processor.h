#pragma once

// What the processor running the program can do beyond the baseline the program is built for.
class Processor {
public:
    // Whether 256-bit integer vectors (AVX2) may be used.
    static bool hasAvx2();
};
