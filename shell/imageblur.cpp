#include "shell/imageblur.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

// One horizontal box pass over a row of `count` pixels of `channels` bytes, from `in` into
// `out`; outside the row counts as zero.
void boxRow(const std::uint8_t* in, std::uint8_t* out, int count, int channels, int radius,
            const Divider& divide) {
    std::array<std::uint32_t, 4> sum{};
    for (int i = 0; i < std::min(radius, count); ++i) {
        for (int c = 0; c < channels; ++c) {
            sum[c] += in[i * channels + c];
        }
    }
    for (int i = 0; i < count; ++i) {
        const int add = i + radius;
        const int drop = i - radius - 1;
        for (int c = 0; c < channels; ++c) {
            if (add < count) {
                sum[c] += in[add * channels + c];
            }
            if (drop >= 0) {
                sum[c] -= in[drop * channels + c];
            }
            out[i * channels + c] = divide(sum[c]);
        }
    }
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

    for (const int width : boxWidths(sigma)) {
        const int radius = (width - 1) / 2;
        if (radius <= 0) {
            continue;
        }
        const Divider divide(width);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* line = bits + y * stride;
            filled[y] = !isClear(line, rowBytes);
            if (!filled[y]) {
                continue;
            }
            std::copy_n(line, rowBytes, row.data());
            boxRow(row.data(), line, image.width(), channels, radius, divide);
        }
        // Columns run down the rows together, reading the pass's input from a copy.
        for (int y = 0; y < h; ++y) {
            if (filled[y]) {
                std::copy_n(bits + y * stride, rowBytes, source.data() + y * rowBytes);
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
            for (std::size_t k = 0; k < rowBytes; ++k) {
                sums[k] += in[k];
            }
        };
        const auto remove = [&](int y) {
            if (!filled[y]) {
                return;
            }
            --filledInWindow;
            const std::uint8_t* in = source.data() + y * rowBytes;
            for (std::size_t k = 0; k < rowBytes; ++k) {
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
            for (std::size_t k = 0; k < rowBytes; ++k) {
                out[k] = divide(sums[k]);
            }
        }
    }
}
