#pragma once

// The bulk of the box passes' work (shell/boxrows.h) with 16-bit sums in vector registers:
// SSE2, and AVX2 where the processor has it. Each function that returns a count did that many
// of the first bytes, leaving the rest to plain code.

#if defined(__x86_64__)
#include "shell/boxdivide.h"

#include <cstddef>
#include <cstdint>

// Running sums of each channel (one or four a pixel) along `bytes` bytes.
std::size_t runningSumsVector(const std::uint8_t* in, std::uint16_t* sums, std::size_t bytes,
                              int channels);

// out[k] = divide(sums[k + lag] - sums[k]).
std::size_t windowQuotientsVector(const std::uint16_t* sums, std::size_t lag, std::uint8_t* out,
                                  std::size_t bytes, const NarrowDivider& divide);

// boxDownRow, ORing what it writes into `written`. The column sums of its bytes are kept in an
// order of its own; every row of a pass runs through it alike.
std::size_t boxDownRowVector(std::uint16_t* sums, const std::uint8_t* added,
                             const std::uint8_t* dropped, std::uint8_t* out, std::size_t bytes,
                             const NarrowDivider& divide, std::uint8_t& written);

// Boxes of up to this radius are summed term by term along a row: for so few terms that costs
// less than running sums.
constexpr int directRadius = 3;

// Room that directBoxVector may read past a row's end.
constexpr std::size_t overreach = 32;

// The box of `radius` (up to `directRadius`) pixels of `step` bytes along all `bytes` bytes of
// `row`, which has `radius` clear pixels before it, and as many and `overreach` bytes more after
// it.
void directBoxVector(const std::uint8_t* row, std::uint8_t* out, std::size_t bytes, int step,
                     int radius, const NarrowDivider& divide);
#endif
