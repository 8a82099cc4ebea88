#pragma once

#include <bit>
#include <cstdint>

// Rounded quotients of a box's sum by its width, the box being `width` (odd, at least 3) bytes:
// the sums lie between 0 and 255 times the width.

// With 32-bit sums; exact for these sums (at most 255 times a width below 4096).
struct Divider {
    using Sum = std::uint32_t;
    explicit Divider(int width)
        : half(static_cast<std::uint32_t>(width) / 2)
        , inverse(((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(width) - 1) /
                  static_cast<std::uint64_t>(width)) {}
    std::uint8_t operator()(std::uint32_t sum) const {
        return static_cast<std::uint8_t>(((sum + half) * inverse) >> 32);
    }
    std::uint32_t half;
    std::uint64_t inverse;
};

// Widths up to `widest`, with 16-bit sums, by a 16-bit multiplication and a shift that vector
// units do eight or sixteen at a time. Gives the same quotients as `Divider` for every sum a box
// of such a width can hold (checked for all of them by the tests).
struct NarrowDivider {
    using Sum = std::uint16_t;
    static constexpr int widest = 201;
    explicit NarrowDivider(int width)
        : half(static_cast<std::uint16_t>(width / 2))
        , shift(std::bit_width(static_cast<unsigned>(width)) - 1)
        , multiplier(static_cast<std::uint16_t>(
              ((std::uint32_t{1} << (16 + shift)) + static_cast<std::uint32_t>(width) - 1) /
              static_cast<std::uint32_t>(width))) {}
    std::uint8_t operator()(std::uint16_t sum) const {
        const std::uint32_t rounded = static_cast<std::uint16_t>(sum + half);
        return static_cast<std::uint8_t>(((rounded * multiplier) >> 16) >> shift);
    }
    std::uint16_t half;
    int shift;
    std::uint16_t multiplier;
};
