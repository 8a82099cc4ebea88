#pragma once

#include "shell/outlinewarp.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The glow around the bubble, prepared once per size: its three strokes (two blurred hazes and
// a sharp core line) and the vertical fade, reduced to the list of pixels they touch, each with
// its coverage and its angle around the centre. A frame then only looks colours up by angle, so
// turning the gradient costs a few nanoseconds per touched pixel and no blur. The soft hazes
// are kept at one pixel per point, the core line at the device's resolution.
class RasterDevice;

class GlowMask {
public:
    // Everything the mask depends on.
    struct Key {
        QSizeF frame;
        double topRadius = 0;
        double bottomRadius = 0;
        double devicePixelRatio = 1;

        bool operator==(const Key&) const = default;
    };

    // How far the glow may spread outside the frame, in points, on every side.
    static constexpr double spread = 40;
    // Steps of the angle around the centre that the gradient's colours are looked up by.
    static constexpr int angleSteps = 1024;

    const Key& key() const { return m_key; }
    bool isEmpty() const { return m_haze.offsets.empty(); }
    std::size_t pixelCount() const { return m_haze.offsets.size() + m_core.offsets.size(); }

    // Prepares the mask for a frame of this size with these radii (the outline's top edge
    // left open); does nothing when `key` is what the mask already holds.
    void prepare(const Key& key);

    // The area the glow paints with the frame's top-left corner at `frameOrigin`, unbent: what a
    // frame that only turns the gradient has to repaint.
    QRegion region(QPointF frameOrigin) const;
    // The part of region() around the sharp core line: what a frame that turns only the line
    // (see paint()) has to repaint.
    QRegion lineRegion(QPointF frameOrigin) const;

    // Laid over `outline` instead of the one prepared (see OutlineWarp), for frames in between.
    OutlineWarp warpOnto(const OutlineWarp::Outline& outline) const;

    // Paints the glow with the frame's top-left corner at `frameOrigin` (logical coordinates of
    // `painter`): an angular gradient through `colours`, evenly spaced and turning clockwise from
    // `angleDegrees` (0 points right), at `opacity`; bent by `warp` onto another outline. With
    // `hazeAngleDegrees`, the soft hazes are turned by that angle instead (a few degrees behind
    // the line, they look the same and need not be repainted on every frame).
    void paint(QPainter& painter, QPointF frameOrigin, std::span<const QColor> colours,
               double angleDegrees, double opacity, const OutlineWarp& warp = {},
               std::optional<double> hazeAngleDegrees = std::nullopt);

private:
    // A stretch of touched pixels along one row of a layer's image, [left, right), which are
    // the layer's pixels from `first` on.
    struct Run {
        int left;
        int right;
        std::uint32_t first;
    };
    // The touched pixels of one resolution, row by row: where each lies in the layer's image,
    // its angle (in steps) and its coverage, kept apart so that a frame reads them in wide
    // strides. A device the glow can lay its pixels on directly takes them run by run (the runs
    // of row y are runs[rowStarts[y]] up to runs[rowStarts[y + 1]]); any other is drawn the
    // image, tile by tile (the tiles that hold any of them), which is then made.
    struct Layer {
        double pixelsPerPoint = 1;
        QSize size;
        std::vector<std::uint32_t> offsets;
        std::vector<std::uint16_t> angles;
        std::vector<std::uint8_t> coverages;
        std::vector<QRect> tiles;
        std::vector<Run> runs;
        std::vector<std::uint32_t> rowStarts;
        QImage output;

        // The pixels of row y are [rowFirst(y), rowFirst(y + 1)).
        std::uint32_t rowFirst(std::size_t y) const {
            const std::uint32_t run = rowStarts[y];
            return run < runs.size() ? runs[run].first : static_cast<std::uint32_t>(offsets.size());
        }
    };
    static constexpr int tileSize = 64;
    // Granularity of `region`, in points: fine enough to leave the bubble's middle out.
    static constexpr int regionBlock = 8;

    // The blocks of `regionBlock` points that the layer's pixels fall in, from the spread box's
    // top-left corner.
    static QRegion blocksAround(const Layer& layer);
    void buildColours(std::span<const QColor> colours);
    // The premultiplied colours of the layer's pixels [first, first + count) with the gradient
    // turned by `shift` steps, at `strength` (0 to 255).
    void colourPixels(const Layer& layer, std::uint32_t first, std::uint32_t count,
                      std::uint32_t shift, std::uint32_t strength, std::uint32_t* out) const;
    void paintLayer(QPainter& painter, Layer& layer, QPointF boxOrigin, std::uint32_t shift,
                    std::uint32_t strength, const OutlineWarp& warp) const;
    // Lays the layer's tiles straight onto `device`, pixel for pixel as the painter lays them.
    void blendLayer(const RasterDevice& device, const Layer& layer, QPointF boxOrigin,
                    std::uint32_t shift, std::uint32_t strength, const OutlineWarp& warp) const;

    Key m_key;
    Layer m_haze;
    Layer m_core;
    // In points, from the spread box's top-left corner.
    QRegion m_region;
    QRegion m_lineRegion;
    std::vector<QColor> m_colourSource;
    std::array<std::uint32_t, angleSteps> m_colours{};
};
