#pragma once

#include "shell/outlinewarp.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>

class QPainter;

// The bubble's drop shadow: its closed outline in black, blurred by 26 points and moved 14
// points down. The blur is done once per size at reduced resolution and scaled up to the device
// once, so a frame only copies it; outlines in between borrow it through an OutlineWarp.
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

    const Key& key() const { return m_key; }
    bool isPrepared() const { return !m_image.isNull(); }

    // Blurs the outline for `key`; does nothing when `key` is what the shadow already holds.
    void prepare(const Key& key);
    // Laid over `outline` instead of the one prepared, for frames in between.
    OutlineWarp warpOnto(const OutlineWarp::Outline& outline) const;
    // Paints the shadow of the frame whose top-left corner is at `frameOrigin`, at `opacity`,
    // bent by `warp` onto another outline.
    void paint(QPainter& painter, QPointF frameOrigin, double opacity,
               const OutlineWarp& warp = {}) const;

private:
    Key m_key;
    QImage m_image;
};
