#include "shell/outlineclip.h"

#include "shell/hugepageimage.h"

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
    // The image is needed while the clip is prepared only.
    QImage coverage = hugePageImage(pixels, dpr);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-key.area.topLeft());
        // Through a clip, not a fill: the clip's rasterisation is what the coverage stands for.
        painter.setClipPath(key.shape.path(key.frame));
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
                in = right > left && bottom > top && opaque(coverage, left, right, top, bottom);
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
    encodeRuns(coverage);
}

void OutlineClip::encodeRuns(const QImage& coverage) {
    m_runs.clear();
    m_partial.clear();
    m_rowStart.assign(1, 0);
    for (int y = 0; y < coverage.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        int x = 0;
        while (x < coverage.width()) {
            const int alpha = qAlpha(row[x]);
            if (alpha == 0) {
                ++x;
                continue;
            }
            const bool full = alpha == 255;
            Run run{x, x, full ? -1 : static_cast<int>(m_partial.size())};
            while (x < coverage.width() && qAlpha(row[x]) != 0 && (qAlpha(row[x]) == 255) == full) {
                if (!full) {
                    m_partial.push_back(static_cast<std::uint8_t>(qAlpha(row[x])));
                }
                ++x;
            }
            run.right = x;
            m_runs.push_back(run);
        }
        m_rowStart.push_back(static_cast<int>(m_runs.size()));
    }
    m_runs.shrink_to_fit();
    m_partial.shrink_to_fit();
}

void OutlineClip::coverageOfRow(int y, int left, int right, std::uint8_t* coverage) const {
    std::fill(coverage, coverage + (right - left), std::uint8_t{0});
    const auto first = m_runs.begin() + m_rowStart[static_cast<std::size_t>(y)];
    const auto last = m_runs.begin() + m_rowStart[static_cast<std::size_t>(y) + 1];
    for (auto run = first; run != last; ++run) {
        const int from = std::max(run->left, left);
        const int to = std::min(run->right, right);
        if (from >= to) {
            continue;
        }
        if (run->partial < 0) {
            std::fill(coverage + (from - left), coverage + (to - left), std::uint8_t{255});
        } else {
            const auto source = m_partial.begin() + run->partial + (from - run->left);
            std::copy(source, source + (to - from), coverage + (from - left));
        }
    }
}
