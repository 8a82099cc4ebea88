#include "shell/outlineclip.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Whether every pixel of `image` in columns [left, right) of rows [top, bottom) is opaque.
bool opaque(const QImage& image, int left, int right, int top, int bottom) {
    for (int y = top; y < bottom; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(row + left, row + right,
                         [](QRgb pixel) { return qAlpha(pixel) == 255; })) {
            return false;
        }
    }
    return true;
}

} // namespace

void OutlineClip::prepare(const Key& key) {
    m_key = key;
    const double dpr = key.devicePixelRatio;
    const QSize points = key.area.size();
    const QSize pixels(static_cast<int>(std::ceil(points.width() * dpr)),
                       static_cast<int>(std::ceil(points.height() * dpr)));
    m_coverage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_coverage.setDevicePixelRatio(dpr);
    m_coverage.fill(Qt::transparent);
    {
        QPainter painter(&m_coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-key.area.topLeft());
        // Through a clip, not a fill: the clip's rasterisation is what the coverage stands for.
        painter.setClipPath(key.outline);
        painter.fillRect(key.area, Qt::black);
    }

    // A point is inside when all the pixels it touches are covered in full. Rows of points with
    // the same runs make one band of rectangles.
    const auto pixelSpan = [dpr](int point, int limit) {
        return std::pair(std::clamp(static_cast<int>(std::floor(point * dpr)), 0, limit),
                         std::clamp(static_cast<int>(std::ceil((point + 1) * dpr)), 0, limit));
    };
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> previousRuns;
    std::size_t bandStart = 0;
    for (int y = 0; y < points.height(); ++y) {
        const auto [top, bottom] = pixelSpan(y, pixels.height());
        std::vector<std::pair<int, int>> runs;
        int runStart = -1;
        for (int x = 0; x <= points.width(); ++x) {
            bool in = false;
            if (x < points.width()) {
                const auto [left, right] = pixelSpan(x, pixels.width());
                in = right > left && bottom > top && opaque(m_coverage, left, right, top, bottom);
            }
            if (in && runStart < 0) {
                runStart = x;
            } else if (!in && runStart >= 0) {
                runs.emplace_back(runStart, x);
                runStart = -1;
            }
        }
        if (!runs.empty() && runs == previousRuns) {
            for (std::size_t i = bandStart; i < rects.size(); ++i) {
                rects[i].setBottom(y);
            }
            continue;
        }
        bandStart = rects.size();
        for (const auto& [left, right] : runs) {
            rects.emplace_back(left, y, right - left, 1);
        }
        previousRuns = std::move(runs);
    }
    m_inside = QRegion();
    m_inside.setRects(rects.data(), static_cast<int>(rects.size()));
    m_inside.translate(key.area.topLeft());
}
