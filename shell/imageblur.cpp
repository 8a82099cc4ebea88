#include "shell/imageblur.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Widths of three successive boxes whose combination approximates a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m =
        (12 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4);
    const int smaller = static_cast<int>(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i) {
        widths[i] = i < smaller ? lower : upper;
    }
    return widths;
}

// Divides by a box's width with a multiplication: for these sums (at most 255 times a width
// below 4096) it gives exactly the rounded quotient.
struct Divider {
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

// One horizontal box pass over a row of `count` pixels of `Channels` bytes, from `in` into
// `out`; outside the row counts as zero. The window's edges are handled apart from the middle,
// where it lies wholly inside the row, so that the middle runs without tests.
template <int Channels>
void boxRow(const std::uint8_t* in, std::uint8_t* out, int count, int radius,
            const Divider& divide) {
    std::array<std::uint32_t, Channels> sum{};
    for (int i = 0; i < std::min(radius, count); ++i) {
        for (int c = 0; c < Channels; ++c) {
            sum[c] += in[i * Channels + c];
        }
    }
    const auto step = [&](int i, bool add, bool drop) {
        for (int c = 0; c < Channels; ++c) {
            if (add) {
                sum[c] += in[(i + radius) * Channels + c];
            }
            if (drop) {
                sum[c] -= in[(i - radius - 1) * Channels + c];
            }
            out[i * Channels + c] = divide(sum[c]);
        }
    };
    // The window gains a pixel while i + radius < count and loses one while i - radius - 1 >= 0.
    const int middleBegin = std::min(radius + 1, count);
    const int middleEnd = std::max(middleBegin, count - radius);
    int i = 0;
    for (; i < middleBegin; ++i) {
        step(i, i + radius < count, false);
    }
    for (; i < middleEnd; ++i) {
        step(i, true, true);
    }
    for (; i < count; ++i) {
        step(i, i + radius < count, i - radius - 1 >= 0);
    }
}

// The first and one past the last pixel column of `count` rows that holds a non-zero byte;
// an empty range when all are clear.
std::pair<int, int> usedColumns(const std::uint8_t* bits, std::ptrdiff_t stride, int width,
                                int count, int channels) {
    int first = width;
    int end = 0;
    const auto rowBytes = static_cast<std::size_t>(width) * channels;
    for (int y = 0; y < count; ++y) {
        const std::uint8_t* line = bits + y * stride;
        std::size_t k = 0;
        while (k < static_cast<std::size_t>(first) * channels && line[k] == 0) {
            ++k;
        }
        first = std::min(first, static_cast<int>(k / channels));
        std::size_t last = rowBytes;
        while (last > static_cast<std::size_t>(end) * channels && line[last - 1] == 0) {
            --last;
        }
        end = std::max(end, static_cast<int>((last + channels - 1) / channels));
    }
    return {first, std::max(first, end)};
}

// Whether `count` bytes are all zero; reads them all, which vectorises better than stopping early.
bool isClear(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < count; ++i) {
        any |= bytes[i];
    }
    return any == 0;
}

} // namespace

void blurImage(QImage& image, double sigma) {
    if (sigma <= 0 || image.isNull()) {
        return;
    }
    int channels = 0;
    if (image.format() == QImage::Format_Alpha8) {
        channels = 1;
    } else if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        channels = 4;
    } else {
        return;
    }
    const int h = image.height();
    const auto rowBytes = static_cast<std::size_t>(image.width()) * channels;
    const auto stride = static_cast<std::ptrdiff_t>(image.bytesPerLine());
    // Kept between calls: an appearing bubble blurs on every frame, and large fresh allocations
    // would fault every page in again each time.
    thread_local std::vector<std::uint8_t> row;
    thread_local std::vector<std::uint8_t> source;
    thread_local std::vector<std::uint32_t> sums;
    // Which rows hold anything: content on clear glass leaves many rows clear, and a clear row
    // stays clear through a horizontal pass, as does a row whose whole window is clear through a
    // vertical one, so those are skipped (the result is the same to the bit).
    thread_local std::vector<bool> filled;
    row.resize(rowBytes);
    source.resize(static_cast<std::size_t>(h) * rowBytes);
    sums.resize(rowBytes);
    filled.resize(static_cast<std::size_t>(h));
    std::uint8_t* bits = image.bits();
    // Only the columns that hold anything, widened by each horizontal pass's reach, can be other
    // than clear: the passes work on those alone (the result is the same to the bit).
    auto [left, right] = usedColumns(bits, stride, image.width(), h, channels);

    for (const int width : boxWidths(sigma)) {
        const int radius = (width - 1) / 2;
        if (radius <= 0) {
            continue;
        }
        const Divider divide(width);
        left = std::max(0, left - radius);
        right = std::min(image.width(), right + radius);
        const auto from = static_cast<std::size_t>(left) * channels;
        const auto to = static_cast<std::size_t>(right) * channels;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* line = bits + y * stride;
            filled[y] = !isClear(line + from, to - from);
            if (!filled[y]) {
                continue;
            }
            std::copy(line + from, line + to, row.data());
            if (channels == 4) {
                boxRow<4>(row.data(), line + from, right - left, radius, divide);
            } else {
                boxRow<1>(row.data(), line + from, right - left, radius, divide);
            }
        }
        // Columns run down the rows together, reading the pass's input from a copy.
        for (int y = 0; y < h; ++y) {
            if (filled[y]) {
                std::copy(bits + y * stride + from, bits + y * stride + to,
                          source.data() + y * rowBytes + from);
            }
        }
        std::fill(sums.begin(), sums.end(), 0);
        int filledInWindow = 0;
        const auto add = [&](int y) {
            if (!filled[y]) {
                return;
            }
            ++filledInWindow;
            const std::uint8_t* in = source.data() + y * rowBytes;
            for (std::size_t k = from; k < to; ++k) {
                sums[k] += in[k];
            }
        };
        const auto remove = [&](int y) {
            if (!filled[y]) {
                return;
            }
            --filledInWindow;
            const std::uint8_t* in = source.data() + y * rowBytes;
            for (std::size_t k = from; k < to; ++k) {
                sums[k] -= in[k];
            }
        };
        for (int y = 0; y < std::min(radius, h); ++y) {
            add(y);
        }
        for (int y = 0; y < h; ++y) {
            if (y + radius < h) {
                add(y + radius);
            }
            if (y - radius - 1 >= 0) {
                remove(y - radius - 1);
            }
            if (filledInWindow == 0) {
                // The row itself is in the window, so it is clear already.
                continue;
            }
            std::uint8_t* out = bits + y * stride;
            for (std::size_t k = from; k < to; ++k) {
                out[k] = divide(sums[k]);
            }
        }
    }
}
