#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

// Every channel of eight premultiplied pixels multiplied by a factor (0 to 255) per pixel, held in
// both 16-bit halves of its lane, rounded as the paint engine rounds it: the products fit in 16
// bits, so red and blue, alpha and green are worked out side by side.
[[gnu::target("avx2")]] inline __m256i multiplyPixelsWide(__m256i pixels, __m256i factors) {
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(pixels, lowBytes), factors);
    __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(pixels, 8), factors);
    rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half),
                           8);
    ag = _mm256_andnot_si256(
        lowBytes, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
    return _mm256_or_si256(ag, rb);
}
#endif
