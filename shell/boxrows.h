#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The two halves of a box pass over rows of pixels of `channels` interleaved bytes, each channel
// alike. `Divide` is a `Divider` or a `NarrowDivider` (shell/boxdivide.h) for the box's width.

// Room kept between calls by the box along a row.
template <typename Sum>
struct AlongRowScratch {
    std::vector<Sum> runningSums;
    std::vector<std::uint8_t> paddedRow;
};

// The box of `radius` pixels either side along a row of `count` pixels, from `in` into `out`;
// outside the row counts as zero.
template <typename Divide>
void boxAlongRow(const std::uint8_t* in, std::uint8_t* out, int count, int channels, int radius,
                 const Divide& divide, AlongRowScratch<typename Divide::Sum>& scratch);

// One step of a box sliding down columns of `bytes` bytes: the row `added` enters the window
// whose column sums are `sums`, the row `dropped` leaves it, and the new sums, divided, go to
// `out`. Returns whether any of them is not zero.
template <typename Divide>
bool boxDownRow(typename Divide::Sum* sums, const std::uint8_t* added, const std::uint8_t* dropped,
                std::uint8_t* out, std::size_t bytes, const Divide& divide);
