#include "shell/boxrows.h"

#include "shell/boxdivide.h"
#include "shell/boxrowsvector.h"

#include <algorithm>
#include <type_traits>

namespace {

// Whether the vector code does the bulk of the work for `Divide`.
template <typename Divide>
constexpr bool vectorised = std::is_same_v<Divide, NarrowDivider>;

#if defined(__x86_64__)
// A small box along a row, read from a copy with clear margins so that the edges need no tests.
void directAlongRow(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, int channels,
                    int radius, const NarrowDivider& divide, std::vector<std::uint8_t>& row) {
    const auto margin = static_cast<std::size_t>(radius) * channels;
    row.resize(margin + bytes + margin + overreach);
    std::fill_n(row.data(), margin, std::uint8_t{0});
    std::copy_n(in, bytes, row.data() + margin);
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(margin + bytes), row.end(),
              std::uint8_t{0});
    directBoxVector(row.data() + margin, out, bytes, channels, radius, divide);
}
#endif

// The window's sum is the difference of two running sums `lag` bytes apart, which leaves no
// chain from pixel to pixel in the division (the running sums may wrap around: their differences
// stay exact). The running sums are zero before the row and keep the last one's value after it,
// for the window's reach either side.
template <typename Divide>
void runningSumsAlongRow(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes, int channels,
                         int radius, const Divide& divide,
                         std::vector<typename Divide::Sum>& prefix) {
    using Sum = typename Divide::Sum;
    const auto lead = static_cast<std::size_t>(radius + 1) * channels;
    const auto lag = static_cast<std::size_t>(2 * radius + 1) * channels;
    prefix.resize(lead + bytes + static_cast<std::size_t>(radius) * channels);
    Sum* sums = prefix.data() + lead;
    std::fill_n(prefix.data(), lead, Sum{0});
    std::size_t k = 0;
#if defined(__x86_64__)
    if constexpr (vectorised<Divide>) {
        k = runningSumsVector(in, sums, bytes, channels);
    }
#endif
    for (; k < bytes; ++k) {
        sums[k] = static_cast<Sum>(sums[static_cast<std::ptrdiff_t>(k) - channels] + in[k]);
    }
    for (; k < prefix.size() - lead; ++k) {
        sums[k] = sums[k - channels];
    }
    const Sum* from = prefix.data();
    k = 0;
#if defined(__x86_64__)
    if constexpr (vectorised<Divide>) {
        k = windowQuotientsVector(from, lag, out, bytes, divide);
    }
#endif
    for (; k < bytes; ++k) {
        out[k] = divide(static_cast<Sum>(from[k + lag] - from[k]));
    }
}

} // namespace

template <typename Divide>
void boxAlongRow(const std::uint8_t* in, std::uint8_t* out, int count, int channels, int radius,
                 const Divide& divide, AlongRowScratch<typename Divide::Sum>& scratch) {
    const auto bytes = static_cast<std::size_t>(count) * channels;
#if defined(__x86_64__)
    if constexpr (vectorised<Divide>) {
        if (radius <= directRadius) {
            directAlongRow(in, out, bytes, channels, radius, divide, scratch.paddedRow);
            return;
        }
    }
#endif
    runningSumsAlongRow(in, out, bytes, channels, radius, divide, scratch.runningSums);
}

template <typename Divide>
bool boxDownRow(typename Divide::Sum* sums, const std::uint8_t* added, const std::uint8_t* dropped,
                std::uint8_t* out, std::size_t bytes, const Divide& divide) {
    using Sum = typename Divide::Sum;
    std::uint8_t written = 0;
    std::size_t k = 0;
#if defined(__x86_64__)
    if constexpr (vectorised<Divide>) {
        k = boxDownRowVector(sums, added, dropped, out, bytes, divide, written);
    }
#endif
    for (; k < bytes; ++k) {
        sums[k] = static_cast<Sum>(sums[k] + added[k] - dropped[k]);
        out[k] = divide(sums[k]);
        written |= out[k];
    }
    return written != 0;
}

template void boxAlongRow<Divider>(const std::uint8_t*, std::uint8_t*, int, int, int,
                                   const Divider&, AlongRowScratch<Divider::Sum>&);
template void boxAlongRow<NarrowDivider>(const std::uint8_t*, std::uint8_t*, int, int, int,
                                         const NarrowDivider&,
                                         AlongRowScratch<NarrowDivider::Sum>&);
template bool boxDownRow<Divider>(Divider::Sum*, const std::uint8_t*, const std::uint8_t*,
                                  std::uint8_t*, std::size_t, const Divider&);
template bool boxDownRow<NarrowDivider>(NarrowDivider::Sum*, const std::uint8_t*,
                                        const std::uint8_t*, std::uint8_t*, std::size_t,
                                        const NarrowDivider&);
