#include "shell/glowmask.h"

#include "shell/imageblur.h"
#include "shell/notchshape.h"
#include "shell/processor.h"
#include "shell/rasterdevice.h"
#include "shell/widepixels.h"

#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Resolution of the hazes while they are stroked and blurred, in pixels per point: they are
// soft, so half a pixel per point loses nothing visible and quarters the blur's work.
constexpr double blurScale = 0.5;

struct Stroke {
    double width;
    double blur;
    double opacity;
};
constexpr Stroke outerHaze{12, 16, 0.45};
constexpr Stroke innerHaze{5, 5, 0.7};
constexpr Stroke coreLine{1.6, 0, 1};

// The vertical fade's stops: clear at the top of the spread box, fully on from 12 % down.
constexpr double fadeEnd = 0.12;

// Haze fainter than this (out of 255) is dropped: invisible, and it would only cost time.
constexpr int faintest = 2;

void strokeInto(QImage& image, const QPainterPath& path, double scale, const Stroke& stroke) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    QPen pen(QColor(0, 0, 0, static_cast<int>(std::lround(stroke.opacity * 255))), stroke.width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// Clockwise angle of (dx, dy) from the positive x axis with y growing downward, in turns
// [0, 1). A polynomial arctangent, accurate to about 1e-5 radians, far finer than the table.
double clockwiseTurns(double dx, double dy) {
    const double ax = std::abs(dx);
    const double ay = std::abs(dy);
    const double big = std::max(ax, ay);
    if (big == 0) {
        return 0;
    }
    const double a = std::min(ax, ay) / big;
    const double s = a * a;
    double r = ((-0.0464964749 * s + 0.15931422) * s - 0.327622764) * s * a + a;
    if (ay > ax) {
        r = std::numbers::pi / 2 - r;
    }
    if (dx < 0) {
        r = std::numbers::pi - r;
    }
    if (dy < 0) {
        r = 2 * std::numbers::pi - r;
    }
    const double turns = r / (2 * std::numbers::pi);
    return turns >= 1 ? turns - 1 : turns;
}

// A touched pixel while a layer is being prepared.
struct Pixel {
    std::uint32_t offset;
    std::uint16_t angle;
    std::uint8_t coverage;
};

constexpr auto steps = static_cast<std::uint32_t>(GlowMask::angleSteps);

// The colour `table` holds at `angle` turned back by `shift` steps, premultiplied by
// `coverage` at `strength` (both 0 to 255).
inline std::uint32_t colourAt(const std::uint32_t* table, std::uint32_t angle,
                              std::uint32_t coverage, std::uint32_t shift, std::uint32_t strength) {
    const std::uint32_t rgb = table[(angle + steps - shift) & (steps - 1)];
    const std::uint32_t alpha = (coverage * strength + 127) / 255;
    std::uint32_t rb = (rgb & 0xff00ffU) * alpha;
    std::uint32_t g = ((rgb >> 8) & 0xffU) * alpha;
    rb = ((rb + ((rb >> 8) & 0xff00ffU) + 0x800080U) >> 8) & 0xff00ffU;
    g = ((g + (g >> 8) + 0x80U) >> 8) & 0xffU;
    return (alpha << 24) | rb | (g << 8);
}

#if defined(__x86_64__)
// colourAt() for eight pixels at a time, to the bit; returns how many were done. The table is
// small enough to stay in the nearest cache, so gathering from it is cheap.
[[gnu::target("avx2")]] int colourWide(const std::uint32_t* table, const std::uint16_t* angles,
                                       const std::uint8_t* coverages, int count,
                                       std::uint32_t shift, std::uint32_t strength,
                                       std::uint32_t* out) {
    const __m256i turn = _mm256_set1_epi32(static_cast<int>(steps - shift));
    const __m256i wrap = _mm256_set1_epi32(static_cast<int>(steps - 1));
    const __m256i scale = _mm256_set1_epi32(static_cast<int>(strength));
    const __m256i roundHalf = _mm256_set1_epi32(127);
    // x / 255 for x below 65536 is the high half of x * 0x8081, shifted right by 7.
    const __m256i by255 = _mm256_set1_epi32(0x8081);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i angle =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(angles + i)));
        const __m256i coverage =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverages + i)));
        const __m256i index = _mm256_and_si256(_mm256_add_epi32(angle, turn), wrap);
        // Opaque: the alpha half multiplied by `alpha` below rounds back to `alpha`.
        const __m256i rgb = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
        const __m256i alpha = _mm256_srli_epi16(
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(coverage, scale), roundHalf),
                               by255),
            7);
        const __m256i both = _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), multiplyPixelsWide(rgb, both));
    }
    return i;
}
#endif

} // namespace

void GlowMask::prepare(const Key& key) {
    if (key == m_key && !m_haze.size.isEmpty()) {
        return;
    }
    m_key = key;
    for (Layer* layer : {&m_haze, &m_core}) {
        layer->offsets.clear();
        layer->angles.clear();
        layer->coverages.clear();
        layer->tiles.clear();
    }
    m_region = QRegion();
    m_lineRegion = QRegion();
    if (key.frame.width() <= 0 || key.frame.height() <= 0 || key.devicePixelRatio <= 0) {
        m_haze = Layer();
        m_core = Layer();
        return;
    }

    const double dpr = key.devicePixelRatio;
    const QSizeF box(key.frame.width() + 2 * spread, key.frame.height() + 2 * spread);
    const QPainterPath path = NotchShape{key.topRadius, key.bottomRadius, false, 0}.path(
        QRectF(QPointF(spread, spread), key.frame));
    const auto sizeAt = [&box](double scale) {
        return QSize(static_cast<int>(std::ceil(box.width() * scale)),
                     static_cast<int>(std::ceil(box.height() * scale)));
    };

    // The two hazes, each blurred by its own radius, then stacked (inner over outer).
    const QSize blurSize = sizeAt(blurScale) + QSize(1, 1);
    QImage haze(blurSize, QImage::Format_Alpha8);
    haze.fill(0);
    strokeInto(haze, path, blurScale, outerHaze);
    blurImage(haze, outerHaze.blur * blurScale);
    {
        QImage inner(blurSize, QImage::Format_Alpha8);
        inner.fill(0);
        strokeInto(inner, path, blurScale, innerHaze);
        blurImage(inner, innerHaze.blur * blurScale);
        for (int y = 0; y < blurSize.height(); ++y) {
            std::uint8_t* h = haze.scanLine(y);
            const std::uint8_t* i = inner.constScanLine(y);
            for (int x = 0; x < blurSize.width(); ++x) {
                h[x] = static_cast<std::uint8_t>(i[x] + (h[x] * (255 - i[x]) + 127) / 255);
            }
        }
    }
    const std::uint8_t* hazeBits = haze.constBits();
    const auto hazeStride = static_cast<int>(haze.bytesPerLine());
    const auto hazeAt = [&](int x, int y) -> int {
        x = std::clamp(x, 0, blurSize.width() - 1);
        y = std::clamp(y, 0, blurSize.height() - 1);
        return hazeBits[y * hazeStride + x];
    };

    const double centreX = box.width() / 2;
    const double centreY = box.height() / 2;
    const double fadeHeight = fadeEnd * box.height();

    // Visits the tiles of a layer the haze reaches (the core line lies inside the haze) and
    // records every pixel `coverageAt` gives a visible coverage.
    const auto fill = [&](Layer& layer, double pixelsPerPoint, auto coverageAt) {
        layer.pixelsPerPoint = pixelsPerPoint;
        const QSize size = sizeAt(pixelsPerPoint);
        layer.size = size;
        layer.output = QImage();
        const auto stride = static_cast<std::uint32_t>(size.width());
        const double toBlur = blurScale / pixelsPerPoint;
        std::vector<QRect> reached;
        std::size_t mostPixels = 0;
        for (int tileY = 0; tileY < size.height(); tileY += tileSize) {
            for (int tileX = 0; tileX < size.width(); tileX += tileSize) {
                const QRect tile =
                    QRect(tileX, tileY, tileSize, tileSize).intersected(QRect(QPoint(), size));
                const int bx0 = static_cast<int>(std::floor(tile.left() * toBlur)) - 1;
                const int bx1 = static_cast<int>(std::ceil((tile.right() + 1) * toBlur)) + 1;
                const int by0 = static_cast<int>(std::floor(tile.top() * toBlur)) - 1;
                const int by1 = static_cast<int>(std::ceil((tile.bottom() + 1) * toBlur)) + 1;
                bool hazed = false;
                for (int by = by0; by <= by1 && !hazed; ++by) {
                    for (int bx = bx0; bx <= bx1 && !hazed; ++bx) {
                        hazed = hazeAt(bx, by) >= faintest;
                    }
                }
                if (hazed) {
                    reached.push_back(tile);
                    mostPixels += static_cast<std::size_t>(tile.width()) * tile.height();
                }
            }
        }
        // Room for every pixel of the tiles reached, taken at once: grown as it fills, the list
        // would be mapped anew and copied at every doubling, while the frames draw. Only the
        // pages it fills are ever touched.
        std::vector<Pixel> pixels;
        pixels.reserve(mostPixels);
        for (const QRect& tile : reached) {
            const std::size_t before = pixels.size();
            for (int y = tile.top(); y <= tile.bottom(); ++y) {
                const double py = (y + 0.5) / pixelsPerPoint;
                const double fade = std::min(1.0, py / fadeHeight);
                for (int x = tile.left(); x <= tile.right(); ++x) {
                    const double px = (x + 0.5) / pixelsPerPoint;
                    const auto alpha = static_cast<int>(coverageAt(x, y, px, py) * fade);
                    if (alpha < faintest) {
                        continue;
                    }
                    const auto turn =
                        static_cast<int>(clockwiseTurns(px - centreX, py - centreY) * angleSteps);
                    pixels.push_back(
                        {static_cast<std::uint32_t>(y) * stride + static_cast<std::uint32_t>(x),
                         static_cast<std::uint16_t>(turn & (angleSteps - 1)),
                         static_cast<std::uint8_t>(alpha)});
                }
            }
            if (pixels.size() > before) {
                layer.tiles.push_back(tile);
            }
        }
        // Row by row, and in runs along each row.
        std::sort(pixels.begin(), pixels.end(),
                  [](const Pixel& a, const Pixel& b) { return a.offset < b.offset; });
        layer.offsets.resize(pixels.size());
        layer.angles.resize(pixels.size());
        layer.coverages.resize(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            layer.offsets[i] = pixels[i].offset;
            layer.angles[i] = pixels[i].angle;
            layer.coverages[i] = pixels[i].coverage;
        }
        layer.runs.clear();
        layer.rowStarts.assign(static_cast<std::size_t>(size.height()) + 1, 0);
        int lastRow = -1;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const auto y = static_cast<int>(pixels[i].offset / stride);
            const auto x = static_cast<int>(pixels[i].offset % stride);
            if (y == lastRow && layer.runs.back().right == x) {
                ++layer.runs.back().right;
                continue;
            }
            for (int row = lastRow + 1; row <= y; ++row) {
                layer.rowStarts[static_cast<std::size_t>(row)] =
                    static_cast<std::uint32_t>(layer.runs.size());
            }
            lastRow = y;
            layer.runs.push_back({x, x + 1, static_cast<std::uint32_t>(i)});
        }
        for (int row = lastRow + 1; row <= size.height(); ++row) {
            layer.rowStarts[static_cast<std::size_t>(row)] =
                static_cast<std::uint32_t>(layer.runs.size());
        }
    };

    // Hazes at one pixel per point, interpolated from the blurred images.
    fill(m_haze, 1.0, [&](int, int, double px, double py) {
        const double u = px * blurScale - 0.5;
        const double v = py * blurScale - 0.5;
        const int u0 = static_cast<int>(std::floor(u));
        const int v0 = static_cast<int>(std::floor(v));
        const double fu = u - u0;
        const double fv = v - v0;
        return (1 - fv) * ((1 - fu) * hazeAt(u0, v0) + fu * hazeAt(u0 + 1, v0)) +
               fv * ((1 - fu) * hazeAt(u0, v0 + 1) + fu * hazeAt(u0 + 1, v0 + 1)) + 0.5;
    });

    // The core line, sharp, at the device's resolution.
    QImage core(sizeAt(dpr), QImage::Format_Alpha8);
    core.fill(0);
    strokeInto(core, path, dpr, coreLine);
    fill(m_core, dpr, [&core](int x, int y, double, double) {
        return static_cast<double>(core.constScanLine(y)[x]);
    });

    m_region = blocksAround(m_haze);
    m_lineRegion = blocksAround(m_core);
}

QRegion GlowMask::blocksAround(const Layer& layer) {
    // The blocks holding any of the layer's pixels, each pixel taken one point wider and taller:
    // drawn at a fractional origin it straddles two.
    const auto pixelStride = static_cast<std::uint32_t>(layer.size.width());
    const double pointsPerPixel = 1 / layer.pixelsPerPoint;
    const int width = static_cast<int>(std::ceil(layer.size.width() * pointsPerPixel));
    const int height = static_cast<int>(std::ceil(layer.size.height() * pointsPerPixel));
    const int columns = (width + 1 + regionBlock - 1) / regionBlock;
    const int rows = (height + 1 + regionBlock - 1) / regionBlock;
    std::vector<bool> touched(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    const auto block = [columns](int row, int column) {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(column);
    };
    for (const std::uint32_t offset : layer.offsets) {
        const std::uint32_t pixelColumn = offset % pixelStride;
        const std::uint32_t pixelRow = offset / pixelStride;
        const auto x = static_cast<int>(static_cast<double>(pixelColumn) * pointsPerPixel);
        const auto y = static_cast<int>(static_cast<double>(pixelRow) * pointsPerPixel);
        for (const int row : {y / regionBlock, (y + 1) / regionBlock}) {
            for (const int column : {x / regionBlock, (x + 1) / regionBlock}) {
                touched[block(row, column)] = true;
            }
        }
    }
    std::vector<QRect> blocks;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns;) {
            if (!touched[block(row, column)]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && touched[block(row, column)]) {
                ++column;
            }
            blocks.emplace_back(first * regionBlock, row * regionBlock,
                                (column - first) * regionBlock, regionBlock);
        }
    }
    QRegion region;
    region.setRects(blocks.data(), static_cast<int>(blocks.size()));
    return region;
}

QRegion GlowMask::region(QPointF frameOrigin) const {
    const QPointF boxOrigin = frameOrigin - QPointF(spread, spread);
    return m_region.translated(static_cast<int>(std::floor(boxOrigin.x())),
                               static_cast<int>(std::floor(boxOrigin.y())));
}

QRegion GlowMask::lineRegion(QPointF frameOrigin) const {
    const QPointF boxOrigin = frameOrigin - QPointF(spread, spread);
    return m_lineRegion.translated(static_cast<int>(std::floor(boxOrigin.x())),
                                   static_cast<int>(std::floor(boxOrigin.y())));
}

void GlowMask::buildColours(std::span<const QColor> colours) {
    m_colourSource.assign(colours.begin(), colours.end());
    if (colours.empty()) {
        m_colours.fill(0xff000000U);
        return;
    }
    const auto last = static_cast<double>(colours.size() - 1);
    for (int i = 0; i < angleSteps; ++i) {
        const double position = static_cast<double>(i) / angleSteps * last;
        const auto k = std::min(static_cast<std::size_t>(position), colours.size() - 1);
        const QColor from = colours[k];
        const QColor to = colours[std::min(k + 1, colours.size() - 1)];
        const double f = position - static_cast<double>(k);
        const auto mix = [f](int a, int b) {
            return static_cast<std::uint32_t>(std::lround(a + f * (b - a)));
        };
        m_colours[static_cast<std::size_t>(i)] = 0xff000000U | (mix(from.red(), to.red()) << 16) |
                                                 (mix(from.green(), to.green()) << 8) |
                                                 mix(from.blue(), to.blue());
    }
}

OutlineWarp GlowMask::warpOnto(const OutlineWarp::Outline& outline) const {
    return {{m_key.frame, m_key.topRadius, m_key.bottomRadius}, outline, spread};
}

void GlowMask::colourPixels(const Layer& layer, std::uint32_t first, std::uint32_t count,
                            std::uint32_t shift, std::uint32_t strength, std::uint32_t* out) const {
    const std::uint16_t* angles = layer.angles.data() + first;
    const std::uint8_t* coverages = layer.coverages.data() + first;
    const auto total = static_cast<int>(count);
    int i = 0;
#if defined(__x86_64__)
    if (Processor::hasAvx2()) {
        i = colourWide(m_colours.data(), angles, coverages, total, shift, strength, out);
    }
#endif
    for (; i < total; ++i) {
        out[i] = colourAt(m_colours.data(), angles[i], coverages[i], shift, strength);
    }
}

void GlowMask::paintLayer(QPainter& painter, Layer& layer, QPointF boxOrigin, std::uint32_t shift,
                          std::uint32_t strength, const OutlineWarp& warp) const {
    if (const std::optional<RasterDevice> device = RasterDevice::of(painter);
        device && painter.opacity() >= 1) {
        blendLayer(*device, layer, boxOrigin, shift, strength, warp);
        return;
    }
    if (layer.output.size() != layer.size) {
        layer.output = QImage(layer.size, QImage::Format_ARGB32_Premultiplied);
        layer.output.fill(0);
    }
    auto* out = reinterpret_cast<std::uint32_t*>(layer.output.bits());
    std::vector<std::uint32_t> colours(layer.offsets.size());
    colourPixels(layer, 0, static_cast<std::uint32_t>(colours.size()), shift, strength,
                 colours.data());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        out[layer.offsets[i]] = colours[i];
    }
    for (const QRect& tile : layer.tiles) {
        warp.draw(painter, boxOrigin, layer.output, QRectF(tile), layer.pixelsPerPoint);
    }
}

namespace {

// How far every image column lies from the device column showing it when `columns` (the image
// column each device column shows, or -1) only moves the image along, each column shown once;
// none when it scales or bends it.
std::optional<int> plainShift(const std::vector<int>& columns, int imageWidth) {
    const auto shown = std::find_if(columns.begin(), columns.end(), [](int c) { return c >= 0; });
    if (shown == columns.end()) {
        return std::nullopt;
    }
    const auto shift = static_cast<int>(shown - columns.begin()) - *shown;
    for (std::size_t x = 0; x < columns.size(); ++x) {
        const int column = static_cast<int>(x) - shift;
        if (columns[x] != (column >= 0 && column < imageWidth ? column : -1)) {
            return std::nullopt;
        }
    }
    return shift;
}

// Where image column 0 would begin when `columns` shows every image column in two device
// columns side by side (a layer of one pixel per point at ratio 2, unbent across): device
// column x then shows image column (x - begin) / 2. None when it shows them any other way.
std::optional<int> doubledShift(const std::vector<int>& columns, int imageWidth) {
    const auto shown = std::find_if(columns.begin(), columns.end(), [](int c) { return c >= 0; });
    if (shown == columns.end()) {
        return std::nullopt;
    }
    const int first = static_cast<int>(shown - columns.begin()) - 2 * *shown;
    // The first device column shown may be the second of its pair, where the bounds cut it.
    for (const int begin : {first, first - 1}) {
        bool doubled = true;
        for (std::size_t x = 0; x < columns.size() && doubled; ++x) {
            const int offset = static_cast<int>(x) - begin;
            const int column = offset >= 0 ? offset / 2 : -1;
            doubled = columns[x] == (column < imageWidth ? column : -1);
        }
        if (doubled) {
            return begin;
        }
    }
    return std::nullopt;
}

// pixels[x] = colours[(x - begin) / 2 - firstColumn] for the device columns [first, last), each
// colour written twice: four colours at a time make eight pixels.
void spreadDoubled(const std::uint32_t* colours, int firstColumn, int begin, int first, int last,
                   std::uint32_t* pixels) {
    const auto colour = [&](int x) { return colours + ((x - begin) / 2 - firstColumn); };
    int x = first;
    if (((x - begin) & 1) != 0 && x < last) {
        pixels[x] = *colour(x);
        ++x;
    }
#if defined(__x86_64__)
    for (; x + 8 <= last; x += 8) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour(x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), _mm_unpacklo_epi32(four, four));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x + 4),
                         _mm_unpackhi_epi32(four, four));
    }
#endif
    for (; x < last; ++x) {
        pixels[x] = *colour(x);
    }
}

} // namespace

void GlowMask::blendLayer(const RasterDevice& device, const Layer& layer, QPointF boxOrigin,
                          std::uint32_t shift, std::uint32_t strength,
                          const OutlineWarp& warp) const {
    // The painter would draw each tile on its own, so each column (row) of tiles is placed on its
    // own; placed side by side they make one map for the whole image. Only the device pixels
    // of touched pixels are then laid down: the rest of every tile is clear.
    const QSize image = layer.size;
    const QRect bounds = device.bounds();
    const auto join = [](auto place, int length, int low, int high) {
        std::vector<int> joined(static_cast<std::size_t>(high - low), -1);
        for (int start = 0; start < length; start += tileSize) {
            const OutlineWarp::PixelRun piece = place(start, std::min(length, start + tileSize));
            for (std::size_t i = 0; i < piece.source.size(); ++i) {
                if (piece.source[i] >= 0) {
                    joined[static_cast<std::size_t>(piece.first - low) + i] = piece.source[i];
                }
            }
        }
        return joined;
    };
    const std::vector<int> columns = join(
        [&](int left, int right) {
            return warp.columns(device.transform(), boxOrigin.x(), left, right,
                                layer.pixelsPerPoint, image.width(), bounds.left(),
                                bounds.right() + 1);
        },
        image.width(), bounds.left(), bounds.right() + 1);
    const std::vector<int> rows = join(
        [&](int top, int bottom) {
            return warp.rows(device.transform(), boxOrigin.y(), top, bottom, layer.pixelsPerPoint,
                             image.height(), bounds.top(), bounds.bottom() + 1);
        },
        image.height(), bounds.top(), bounds.bottom() + 1);
    const auto deviceColumns = static_cast<int>(columns.size());

    // The first device column showing each image column or one right of it: the columns only
    // grow from left to right.
    std::vector<int> firstShowing(static_cast<std::size_t>(image.width()) + 1, deviceColumns);
    for (std::size_t x = columns.size(); x-- > 0;) {
        if (columns[x] >= 0) {
            firstShowing[static_cast<std::size_t>(columns[x])] = static_cast<int>(x);
        }
    }
    for (std::size_t x = firstShowing.size() - 1; x-- > 0;) {
        firstShowing[x] = std::min(firstShowing[x], firstShowing[x + 1]);
    }
    // Unscaled and unbent (the glow at rest), a run's colours are laid down as they are.
    const std::optional<int> moved = plainShift(columns, image.width());
    const std::optional<int> doubled = moved ? std::nullopt : doubledShift(columns, image.width());

    // The colours of the image row in hand, worked out once for the device rows it spans.
    std::vector<std::uint32_t> line(static_cast<std::size_t>(image.width()));
    int lineRow = -1;
    std::vector<std::uint32_t> pixels(columns.size());
    // Bent or scaled, the image row whose colours `pixels` holds, spread over the device columns:
    // the device rows that show one image row (two for the haze at ratio 2) lay down the same.
    int spreadRow = -1;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const int from = rows[row];
        if (from < 0) {
            continue;
        }
        const auto y = static_cast<std::size_t>(from);
        const std::uint32_t rowFirst = layer.rowFirst(y);
        if (!moved && from != lineRow) {
            colourPixels(layer, rowFirst, layer.rowFirst(y + 1) - rowFirst, shift, strength,
                         line.data());
            lineRow = from;
        }
        const bool spread = from == spreadRow;
        const int deviceY = bounds.top() + static_cast<int>(row);
        for (std::uint32_t r = layer.rowStarts[y]; r < layer.rowStarts[y + 1]; ++r) {
            const Run& run = layer.runs[r];
            if (moved) {
                // Only the part within the clip is worked out: a frame that repaints the line
                // alone leaves most of the haze's pixels out.
                for (const QRect& clip : device.clipOnRow(deviceY)) {
                    const int left = std::max({run.left + *moved, 0, clip.left() - bounds.left()});
                    const int right = std::min(
                        {run.right + *moved, deviceColumns, clip.right() + 1 - bounds.left()});
                    if (right > left) {
                        const auto count = static_cast<std::uint32_t>(right - left);
                        colourPixels(
                            layer, run.first + static_cast<std::uint32_t>(left - *moved - run.left),
                            count, shift, strength, pixels.data());
                        device.blendRow(bounds.left() + left, deviceY, pixels.data(), right - left);
                    }
                }
                continue;
            }
            const std::uint32_t* colours = line.data() + (run.first - rowFirst);
            const int first = firstShowing[static_cast<std::size_t>(run.left)];
            const int last = firstShowing[static_cast<std::size_t>(run.right)];
            if (!spread && doubled) {
                spreadDoubled(colours, run.left, *doubled, first, last, pixels.data());
            } else if (!spread) {
                for (int x = first; x < last; ++x) {
                    const int source = columns[static_cast<std::size_t>(x)];
                    pixels[static_cast<std::size_t>(x)] =
                        source >= 0 ? colours[source - run.left] : 0;
                }
            }
            if (last > first) {
                device.blendRow(bounds.left() + first, deviceY, pixels.data() + first,
                                last - first);
            }
        }
        if (!moved) {
            spreadRow = from;
        }
    }
}

void GlowMask::paint(QPainter& painter, QPointF frameOrigin, std::span<const QColor> colours,
                     double angleDegrees, double opacity, const OutlineWarp& warp,
                     std::optional<double> hazeAngleDegrees) {
    const auto strength =
        static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    if (m_haze.offsets.empty() || strength == 0) {
        return;
    }
    if (!std::equal(colours.begin(), colours.end(), m_colourSource.begin(), m_colourSource.end())) {
        buildColours(colours);
    }
    // The colour at a pixel is the gradient's position measured clockwise from the start angle.
    const auto shiftOf = [](double degrees) {
        double turns = std::fmod(degrees, 360.0) / 360.0;
        if (turns < 0) {
            turns += 1;
        }
        return static_cast<std::uint32_t>(std::lround(turns * angleSteps)) % angleSteps;
    };
    const QPointF boxOrigin = frameOrigin - QPointF(spread, spread);

    painter.save();
    // The soft haze is scaled up to the device without filtering: a blur has no edges to lose.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    paintLayer(painter, m_haze, boxOrigin, shiftOf(hazeAngleDegrees.value_or(angleDegrees)),
               strength, warp);
    paintLayer(painter, m_core, boxOrigin, shiftOf(angleDegrees), strength, warp);
    painter.restore();
}
