/*
 * Does the box blur's inner loops in SSE2 or AVX2 registers with wrapping 16-bit sums, in three
 * jobs: running sums and their window quotients along a row, a window sliding down columns, and
 * small windows summed term by term. The functions at the end are the entry points. Apart from the
 * running sums, which use SSE2 alone, they ask `Processor::hasAvx2()` first, let the 32-byte loop
 * take what it can, then hand the rest to the 16-byte loop with every pointer moved on by the
 * count done. Counts returned add up both loops, so the caller's plain loop resumes at exactly
 * that byte; the small-window path finishes the row itself and returns nothing.
 */
#include "shell/boxrowsvector.h"

#if defined(__x86_64__)
#include "shell/processor.h"

#include <algorithm>
#include <array>
#include <immintrin.h>

namespace {

// Eight 16-bit sums divided as `NarrowDivider` does.
struct NarrowVectorDivider {
    // The casts to short only carry the bits: the multiplier often exceeds 32767 and is used as
    // unsigned later. For width 3, half is 1, shift is 1 and the multiplier is 43691.
    explicit NarrowVectorDivider(const NarrowDivider& divide)
        : half(_mm_set1_epi16(static_cast<short>(divide.half)))
        , multiplier(_mm_set1_epi16(static_cast<short>(divide.multiplier)))
        , shift(_mm_cvtsi32_si128(divide.shift)) {}
    __m128i operator()(__m128i sums) const {
        // The high half of the product stands for the scalar code's shift by 16, so it must be the
        // unsigned multiply. With width 3 and sum 5: 6 * 43691 = 262146, whose high half is 4, and
        // 4 >> 1 gives 2, which is 5/3 rounded. The addition of half cannot wrap for a real box:
        // at the widest, 201, it reaches 51255 + 100.
        return _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(sums, half), multiplier), shift);
    }
    __m128i half;
    __m128i multiplier;
    // One count for all lanes, held in a register because the shift instruction reads it from the
    // low 64 bits.
    __m128i shift;
};

// Running sums of each channel along `bytes` bytes, sixteen at a time; returns how many were
// done. Each half of sixteen is summed within itself first, so that only one addition and one
// shuffle per sixteen bytes wait on the sixteen before.
std::size_t prefixSumsWide(const std::uint8_t* in, std::uint16_t* sums, std::size_t bytes,
                           int channels) {
    const __m128i zero = _mm_setzero_si128();
    // Each lane set to the last pixel's sum of its channel.
    const auto last = [channels](__m128i v) {
        // With four channels the last pixel is the upper four lanes, copied over the lower four.
        // Otherwise the single top lane is spread over its half, then over the whole register.
        return channels == 4 ? _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2))
                             : _mm_shuffle_epi32(_mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)),
                                                 _MM_SHUFFLE(3, 3, 3, 3));
    };
    const auto within = [channels](__m128i v) {
        // Shifts by one, two and four lanes add up eight single-channel values: eight ones become
        // 1,2,2,..., then 1,2,3,4,4,..., then 1 to 8. With four channels a pixel is already four
        // lanes, so the last shift alone adds the first pixel to the second. No other channel
        // count works here.
        if (channels == 1) {
            v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
            v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        }
        return _mm_add_epi16(v, _mm_slli_si128(v, 8));
    };
    // Starts from zero, so the first byte must be the start of a row; sums stored before it are
    // not read.
    __m128i carry = zero;
    std::size_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        const __m128i low = within(_mm_unpacklo_epi8(v, zero));
        // The upper eight continue from the lower eight's totals: for sixteen single-channel ones,
        // low is 1 to 8, high is 9 to 16, and 16 is carried on.
        const __m128i high = _mm_add_epi16(within(_mm_unpackhi_epi8(v, zero)), last(low));
        const __m128i highSums = _mm_add_epi16(high, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k), _mm_add_epi16(low, carry));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k + 8), highSums);
        carry = last(highSums);
    }
    return k;
}

// out[k] = divide(sums[k + lag] - sums[k]) sixteen at a time; returns how many were done.
std::size_t windowQuotientsWide(const std::uint16_t* sums, std::size_t lag, std::uint8_t* out,
                                std::size_t bytes, const NarrowDivider& divide) {
    const NarrowVectorDivider divideWide(divide);
    const auto load = [](const std::uint16_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    std::size_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        // Subtraction modulo 65536 gives the true window sum even where the running sums wrapped
        // between the two places, since a window holds at most 255 * 201 = 51255. The reads reach
        // `lag` entries past the bytes being written, so `sums` must hold `bytes + lag` entries.
        const __m128i low = _mm_sub_epi16(load(sums + k + lag), load(sums + k));
        const __m128i high = _mm_sub_epi16(load(sums + k + 8 + lag), load(sums + k + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_packus_epi16(divideWide(low), divideWide(high)));
    }
    return k;
}

// boxDownRow sixteen bytes at a time; returns how many were done, and ORs what it wrote into
// `written`.
std::size_t boxDownRowWide(std::uint16_t* sums, const std::uint8_t* added,
                           const std::uint8_t* dropped, std::uint8_t* out, std::size_t bytes,
                           const NarrowDivider& divide, std::uint8_t& written) {
    const NarrowVectorDivider divideWide(divide);
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero;
    std::size_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(added + k));
        const __m128i off = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dropped + k));
        auto* lowSums = reinterpret_cast<__m128i*>(sums + k);
        auto* highSums = reinterpret_cast<__m128i*>(sums + k + 8);
        // Added minus dropped may be negative and wrap; adding it to the old sum wraps back to the
        // right value, as the new sum fits 16 bits.
        const __m128i low =
            _mm_add_epi16(_mm_loadu_si128(lowSums),
                          _mm_sub_epi16(_mm_unpacklo_epi8(in, zero), _mm_unpacklo_epi8(off, zero)));
        const __m128i high =
            _mm_add_epi16(_mm_loadu_si128(highSums),
                          _mm_sub_epi16(_mm_unpackhi_epi8(in, zero), _mm_unpackhi_epi8(off, zero)));
        _mm_storeu_si128(lowSums, low);
        _mm_storeu_si128(highSums, high);
        // Quotients are at most 255, so the saturating pack changes none of them.
        const __m128i quotients = _mm_packus_epi16(divideWide(low), divideWide(high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), quotients);
        any = _mm_or_si128(any, quotients);
    }
    // The mask is 0xffff only when all sixteen accumulated bytes are zero. What goes into
    // `written` is a 1 for "something not zero", not the bytes themselves, which suffices for the
    // caller's test against zero.
    written |= static_cast<std::uint8_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) != 0xffff);
    return k;
}

// The same, sixteen sums at a time, where the processor has AVX2.
[[gnu::target("avx2")]] inline __m256i divideAvx2(__m256i sums, const NarrowDivider& divide) {
    // Like its callers, this may run only after `Processor::hasAvx2()` said yes: elsewhere the
    // instructions are illegal.
    return _mm256_srl_epi16(
        _mm256_mulhi_epu16(
            _mm256_add_epi16(sums, _mm256_set1_epi16(static_cast<short>(divide.half))),
            _mm256_set1_epi16(static_cast<short>(divide.multiplier))),
        _mm_cvtsi32_si128(divide.shift));
}

// windowQuotientsWide thirty-two at a time.
[[gnu::target("avx2")]] std::size_t windowQuotientsAvx2(const std::uint16_t* sums, std::size_t lag,
                                                        std::uint8_t* out, std::size_t bytes,
                                                        const NarrowDivider& divide) {
    std::size_t k = 0;
    for (; k + 32 <= bytes; k += 32) {
        const auto* at = reinterpret_cast<const __m256i*>(sums + k);
        const auto* ahead = reinterpret_cast<const __m256i*>(sums + k + lag);
        const __m256i low = _mm256_sub_epi16(_mm256_loadu_si256(ahead), _mm256_loadu_si256(at));
        const __m256i high =
            _mm256_sub_epi16(_mm256_loadu_si256(ahead + 1), _mm256_loadu_si256(at + 1));
        // Packing works within each half of the register: put the quarters back in order.
        const __m256i packed =
            _mm256_packus_epi16(divideAvx2(low, divide), divideAvx2(high, divide));
        // Packed holds bytes 0-7, 16-23, 8-15, 24-31; the permutation swaps the two middle
        // quarters.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return k;
}

// boxDownRowWide thirty-two bytes at a time. The column sums of each thirty-two are kept in the
// order the bytes unpack to within each half of the register, which packing undoes: they are
// this code's alone, and every row of a pass runs through it alike.
[[gnu::target("avx2")]] std::size_t boxDownRowAvx2(std::uint16_t* sums, const std::uint8_t* added,
                                                   const std::uint8_t* dropped, std::uint8_t* out,
                                                   std::size_t bytes, const NarrowDivider& divide,
                                                   std::uint8_t& written) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i any = zero;
    std::size_t k = 0;
    for (; k + 32 <= bytes; k += 32) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(added + k));
        const __m256i off = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dropped + k));
        // After unpacking, these sixteen entries belong to columns 0-7 and 16-23 of the block, and
        // the next sixteen to 8-15 and 24-31. Code that takes `sums[k]` for column k would misread
        // them, so a pass must not switch loops between rows. Sums that start at zero fit either
        // order.
        auto* lowSums = reinterpret_cast<__m256i*>(sums + k);
        auto* highSums = reinterpret_cast<__m256i*>(sums + k + 16);
        const __m256i low = _mm256_add_epi16(
            _mm256_loadu_si256(lowSums),
            _mm256_sub_epi16(_mm256_unpacklo_epi8(in, zero), _mm256_unpacklo_epi8(off, zero)));
        const __m256i high = _mm256_add_epi16(
            _mm256_loadu_si256(highSums),
            _mm256_sub_epi16(_mm256_unpackhi_epi8(in, zero), _mm256_unpackhi_epi8(off, zero)));
        _mm256_storeu_si256(lowSums, low);
        _mm256_storeu_si256(highSums, high);
        const __m256i quotients =
            _mm256_packus_epi16(divideAvx2(low, divide), divideAvx2(high, divide));
        // No permutation here, unlike the other AVX2 loops: the pack reverses the unpacking above,
        // so the bytes come out in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), quotients);
        any = _mm256_or_si256(any, quotients);
    }
    written |= static_cast<std::uint8_t>(_mm256_testz_si256(any, any) == 0);
    return k;
}

// The box of `Radius` pixels of `step` bytes along `bytes` bytes of `row`, which has `Radius`
// clear pixels before it and as many and `overreach` bytes more after it, sixteen at a time.
template <int Radius>
void directBoxWide(const std::uint8_t* row, std::uint8_t* out, std::size_t bytes, int step,
                   const NarrowDivider& divide) {
    const NarrowVectorDivider divideWide(divide);
    const __m128i zero = _mm_setzero_si128();
    // Runs on to a last partial block, so up to 15 bytes past the final window are read; the room
    // after the row covers them.
    for (std::size_t k = 0; k < bytes; k += 16) {
        __m128i low = zero;
        __m128i high = zero;
        for (int j = -Radius; j <= Radius; ++j) {
            const __m128i v = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(row + k + static_cast<std::ptrdiff_t>(j) * step));
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(v, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(v, zero));
        }
        const __m128i quotients = _mm_packus_epi16(divideWide(low), divideWide(high));
        if (k + 16 <= bytes) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), quotients);
        } else {
            // Writing a whole register would overrun `out`, so the last `bytes - k` quotients go
            // by way of a buffer.
            alignas(16) std::array<std::uint8_t, 16> last{};
            _mm_store_si128(reinterpret_cast<__m128i*>(last.data()), quotients);
            std::copy_n(last.data(), bytes - k, out + k);
        }
    }
}

// directBoxWide thirty-two at a time, where the processor has AVX2; returns how many were done.
template <int Radius>
[[gnu::target("avx2")]] std::size_t directBoxAvx2(const std::uint8_t* row, std::uint8_t* out,
                                                  std::size_t bytes, int step,
                                                  const NarrowDivider& divide) {
    std::size_t k = 0;
    for (; k + 32 <= bytes; k += 32) {
        __m256i low = _mm256_setzero_si256();
        __m256i high = _mm256_setzero_si256();
        for (int j = -Radius; j <= Radius; ++j) {
            const auto* at =
                reinterpret_cast<const __m128i*>(row + k + static_cast<std::ptrdiff_t>(j) * step);
            // This widening keeps the bytes in order, 0-15 in low and 16-31 in high, which is why
            // the packed result needs the permutation below.
            low = _mm256_add_epi16(low, _mm256_cvtepu8_epi16(_mm_loadu_si128(at)));
            high = _mm256_add_epi16(high, _mm256_cvtepu8_epi16(_mm_loadu_si128(at + 1)));
        }
        const __m256i packed =
            _mm256_packus_epi16(divideAvx2(low, divide), divideAvx2(high, divide));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return k;
}

} // namespace

std::size_t runningSumsVector(const std::uint8_t* in, std::uint16_t* sums, std::size_t bytes,
                              int channels) {
    return prefixSumsWide(in, sums, bytes, channels);
}

std::size_t windowQuotientsVector(const std::uint16_t* sums, std::size_t lag, std::uint8_t* out,
                                  std::size_t bytes, const NarrowDivider& divide) {
    std::size_t k = 0;
    if (Processor::hasAvx2()) {
        k = windowQuotientsAvx2(sums, lag, out, bytes, divide);
    }
    // At most 31 bytes are left after the AVX2 loop and fewer than 16 after this one: of 60 bytes,
    // 32 and then 16 are done, 48 is returned and 12 remain for the caller.
    return k + windowQuotientsWide(sums + k, lag, out + k, bytes - k, divide);
}

std::size_t boxDownRowVector(std::uint16_t* sums, const std::uint8_t* added,
                             const std::uint8_t* dropped, std::uint8_t* out, std::size_t bytes,
                             const NarrowDivider& divide, std::uint8_t& written) {
    std::size_t k = 0;
    // The split between the loops depends only on `bytes` and this answer, so both must stay the
    // same for all rows sharing `sums`.
    if (Processor::hasAvx2()) {
        k = boxDownRowAvx2(sums, added, dropped, out, bytes, divide, written);
    }
    return k +
           boxDownRowWide(sums + k, added + k, dropped + k, out + k, bytes - k, divide, written);
}

void directBoxVector(const std::uint8_t* row, std::uint8_t* out, std::size_t bytes, int step,
                     int radius, const NarrowDivider& divide) {
    // The radius becomes a template argument, giving each inner loop a fixed number of terms.
    const auto run = [&]<int Radius>() {
        std::size_t k = 0;
        if (Processor::hasAvx2()) {
            k = directBoxAvx2<Radius>(row, out, bytes, step, divide);
        }
        directBoxWide<Radius>(row + k, out + k, bytes - k, step, divide);
    };
    // The last branch takes any radius other than 1 or 2 as 3, so raising `directRadius` needs
    // another branch here.
    static_assert(directRadius == 3);
    if (radius == 1) {
        run.operator()<1>();
    } else if (radius == 2) {
        run.operator()<2>();
    } else {
        run.operator()<3>();
    }
}
#endif
