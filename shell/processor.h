#pragma once

// What the processor running the program can do beyond the baseline the program is built for.
class Processor {
public:
    // Whether 256-bit integer vectors (AVX2) may be used.
    static bool hasAvx2();
    // Whether it has what Qt asks of it before it draws with its AVX2 code (a fourth-generation
    // Intel Core's features): AVX2 with FMA, BMI1 and 2, MOVBE, F16C, RDRAND and the SSE levels.
    static bool hasHaswellFeatures();
};
