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

// One box pass over `count` samples spaced `stride` apart, `channels` interleaved bytes each;
// outside the line counts as zero.
void boxLine(std::uint8_t* line, int count, int stride, int channels, int radius,
             std::vector<std::uint32_t>& scratch) {
    const int width = 2 * radius + 1;
    scratch.assign(static_cast<std::size_t>(count) * channels, 0);
    for (int c = 0; c < channels; ++c) {
        std::uint32_t sum = 0;
        for (int i = 0; i < std::min(radius, count); ++i) {
            sum += line[i * stride + c];
        }
        for (int i = 0; i < count; ++i) {
            const int in = i + radius;
            const int out = i - radius - 1;
            if (in < count) {
                sum += line[in * stride + c];
            }
            if (out >= 0) {
                sum -= line[out * stride + c];
            }
            scratch[static_cast<std::size_t>(i) * channels + c] = sum;
        }
    }
    const std::uint32_t half = static_cast<std::uint32_t>(width) / 2;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            line[i * stride + c] = static_cast<std::uint8_t>(
                (scratch[static_cast<std::size_t>(i) * channels + c] + half) / width);
        }
    }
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
    const int w = image.width();
    const int h = image.height();
    const auto stride = static_cast<int>(image.bytesPerLine());
    std::vector<std::uint32_t> scratch;
    std::vector<std::uint8_t> column(static_cast<std::size_t>(h) * channels);

    for (const int width : boxWidths(sigma)) {
        const int radius = (width - 1) / 2;
        if (radius <= 0) {
            continue;
        }
        for (int y = 0; y < h; ++y) {
            boxLine(image.scanLine(y), w, channels, channels, radius, scratch);
        }
        // Columns are copied out so the pass reads contiguous memory.
        for (int x = 0; x < w; ++x) {
            std::uint8_t* base = image.bits() + static_cast<std::ptrdiff_t>(x) * channels;
            for (int y = 0; y < h; ++y) {
                for (int c = 0; c < channels; ++c) {
                    column[static_cast<std::size_t>(y) * channels + c] =
                        base[static_cast<std::ptrdiff_t>(y) * stride + c];
                }
            }
            boxLine(column.data(), h, channels, channels, radius, scratch);
            for (int y = 0; y < h; ++y) {
                for (int c = 0; c < channels; ++c) {
                    base[static_cast<std::ptrdiff_t>(y) * stride + c] =
                        column[static_cast<std::size_t>(y) * channels + c];
                }
            }
        }
    }
}
