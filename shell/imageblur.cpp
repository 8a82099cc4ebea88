#include "shell/imageblur.h"

#include "shell/boxdivide.h"
#include "shell/boxrows.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Whether `count` bytes are all zero; reads them all, which vectorises better than stopping early.
bool isClear(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < count; ++i) {
        any |= bytes[i];
    }
    return any == 0;
}

std::uint64_t word(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// How many of the first `limit` bytes are zero before the first that is not.
std::size_t zerosAhead(const std::uint8_t* bytes, std::size_t limit) {
    std::size_t k = 0;
    while (k + sizeof(std::uint64_t) <= limit && word(bytes + k) == 0) {
        k += sizeof(std::uint64_t);
    }
    while (k < limit && bytes[k] == 0) {
        ++k;
    }
    return k;
}

// How many of the last `limit` of `count` bytes are zero after the last that is not.
std::size_t zerosBehind(const std::uint8_t* bytes, std::size_t count, std::size_t limit) {
    std::size_t k = 0;
    while (k + sizeof(std::uint64_t) <= limit &&
           word(bytes + count - k - sizeof(std::uint64_t)) == 0) {
        k += sizeof(std::uint64_t);
    }
    while (k < limit && bytes[count - k - 1] == 0) {
        ++k;
    }
    return k;
}

// The first and one past the last pixel column of `count` rows that holds a non-zero byte (an
// empty range when all are clear), and for each row whether it holds one.
std::pair<int, int> usedColumns(const std::uint8_t* bits, std::ptrdiff_t stride, int width,
                                int count, int channels, std::vector<char>& filled) {
    int first = width;
    int end = 0;
    const auto rowBytes = static_cast<std::size_t>(width) * channels;
    for (int y = 0; y < count; ++y) {
        const std::uint8_t* line = bits + y * stride;
        filled[y] = static_cast<char>(!isClear(line, rowBytes));
        if (filled[y] == 0) {
            continue;
        }
        const std::size_t ahead = zerosAhead(line, static_cast<std::size_t>(first) * channels);
        first = std::min(first, static_cast<int>(ahead / channels));
        const std::size_t behind =
            zerosBehind(line, rowBytes, rowBytes - static_cast<std::size_t>(end) * channels);
        end = std::max(end, static_cast<int>((rowBytes - behind + channels - 1) / channels));
    }
    return {first, std::max(first, end)};
}

// What a pass keeps between calls: an appearing bubble blurs on every frame, and large fresh
// allocations would fault every page in again each time.
template <typename Sum>
struct PassScratch {
    std::vector<std::uint8_t> ring;
    std::vector<bool> ringFilled;
    std::vector<std::uint8_t> zeros;
    std::vector<std::uint8_t> discarded;
    std::vector<Sum> sums;
    AlongRowScratch<Sum> alongRow;
};

// One box pass of `radius` along the rows and then down the columns of `h` rows, on the bytes
// `from` to `to` of each. A row is boxed along as the box down the columns first reaches it,
// into a ring holding the rows of that box's window (the image keeps its rows until the box
// passes them), so that each row is read from memory once and stays in cache for both halves.
// A clear row stays clear along, as does a row whose whole window is clear down: those are
// skipped (the result is the same to the bit).
template <typename Divide>
void boxPass(std::uint8_t* bits, std::ptrdiff_t stride, int h, int channels, std::size_t from,
             std::size_t to, int radius, std::vector<char>& filled) {
    using Sum = typename Divide::Sum;
    const Divide divide(2 * radius + 1);
    const std::size_t bytes = to - from;
    const int count = static_cast<int>(bytes) / channels;
    // The window holds 2 radius + 1 rows, and one more enters before one leaves.
    const int ringRows = std::min(2 * radius + 2, h);
    thread_local PassScratch<Sum> scratch;
    scratch.ring.resize(static_cast<std::size_t>(ringRows) * bytes);
    scratch.ringFilled.assign(static_cast<std::size_t>(ringRows), false);
    scratch.zeros.assign(bytes, 0);
    scratch.discarded.resize(bytes);
    scratch.sums.assign(bytes, 0);
    const auto slot = [&](int y) { return scratch.ring.data() + (y % ringRows) * bytes; };
    int filledInWindow = 0;
    const auto enter = [&](int y) {
        const std::uint8_t* line = bits + y * stride + from;
        const bool rowFilled = filled[y] != 0;
        scratch.ringFilled[y % ringRows] = rowFilled;
        if (rowFilled) {
            ++filledInWindow;
            boxAlongRow(line, slot(y), count, channels, radius, divide, scratch.alongRow);
        }
        return rowFilled;
    };
    // The window's first rows enter before the first row is written.
    for (int y = -radius; y < h; ++y) {
        const std::uint8_t* added = scratch.zeros.data();
        const std::uint8_t* dropped = scratch.zeros.data();
        if (y + radius < h && enter(y + radius)) {
            added = slot(y + radius);
        }
        if (y - radius - 1 >= 0 && scratch.ringFilled[(y - radius - 1) % ringRows]) {
            --filledInWindow;
            dropped = slot(y - radius - 1);
        }
        if (filledInWindow > 0 || added != dropped) {
            // With the window clear this writes zeros over a row that is clear already.
            std::uint8_t* out = y >= 0 ? bits + y * stride + from : scratch.discarded.data();
            const bool written =
                boxDownRow(scratch.sums.data(), added, dropped, out, bytes, divide);
            if (y >= 0) {
                // For the next pass; this one has read the row's flag already.
                filled[y] = static_cast<char>(written);
            }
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
    const int h = image.height();
    const auto stride = static_cast<std::ptrdiff_t>(image.bytesPerLine());
    std::uint8_t* bits = image.bits();
    // Which rows hold anything, kept up to date by each pass for the next.
    thread_local std::vector<char> filled;
    filled.resize(static_cast<std::size_t>(h));
    // Only the columns that hold anything, widened by each horizontal pass's reach, can be other
    // than clear: the passes work on those alone (the result is the same to the bit).
    auto [left, right] = usedColumns(bits, stride, image.width(), h, channels, filled);
    for (const int width : boxWidths(sigma)) {
        const int radius = (width - 1) / 2;
        if (radius <= 0 || left >= right) {
            continue;
        }
        left = std::max(0, left - radius);
        right = std::min(image.width(), right + radius);
        const auto from = static_cast<std::size_t>(left) * channels;
        const auto to = static_cast<std::size_t>(right) * channels;
        if (width <= NarrowDivider::widest) {
            boxPass<NarrowDivider>(bits, stride, h, channels, from, to, radius, filled);
        } else {
            boxPass<Divider>(bits, stride, h, channels, from, to, radius, filled);
        }
    }
}
