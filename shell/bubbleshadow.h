#pragma once

#include "shell/outlinewarp.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <vector>

class QPainter;
class RasterDevice;

// The bubble's drop shadow: its closed outline in black, blurred by 26 points and moved 14
// points down. The blur is done once per size at reduced resolution and scaled up to the device
// once, so a frame only lays it down; outlines in between borrow it through an OutlineWarp. It is
// black throughout, so only its alpha is kept.
class BubbleShadow {
public:
    struct Key {
        QSizeF frame;
        double topRadius = 0;
        double bottomRadius = 0;
        double devicePixelRatio = 1;

        bool operator==(const Key&) const = default;
    };

    static constexpr double blurRadius = 26;
    static constexpr double offsetY = 14;
    // How far the blurred edge reaches out of the outline (before the offset), in points.
    static constexpr double reach = 3 * blurRadius;

    const Key& key() const { return m_key; }
    bool isPrepared() const { return !m_alpha.isNull(); }

    // Blurs the outline for `key`; does nothing when `key` is what the shadow already holds.
    void prepare(const Key& key);
    // Laid over `outline` instead of the one prepared, for frames in between.
    OutlineWarp warpOnto(const OutlineWarp::Outline& outline) const;
    // Paints the shadow of the frame whose top-left corner is at `frameOrigin`, at `opacity`,
    // bent by `warp` onto another outline.
    void paint(QPainter& painter, QPointF frameOrigin, double opacity,
               const OutlineWarp& warp = {}) const;

private:
    void paintOnto(const RasterDevice& device, QPointF origin, double opacity,
                   const OutlineWarp& warp) const;

    Key m_key;
    // At the device's resolution.
    QImage m_alpha;
    // For each row, the first row above it (or itself) that holds the same alphas: the straight
    // sides are one row repeated, which a frame then works out once.
    std::vector<int> m_sameRowAs;
};
