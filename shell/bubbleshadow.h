#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

class QPainter;

// The bubble's drop shadow: its closed outline in black, blurred by 26 points and moved 14
// points down. The blur is done once per size at reduced resolution and kept.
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

    // Blurs the outline for `key`. With `forDevice` (the bubble at rest) the result is also
    // scaled up to the device once, so that each frame is a plain copy; while the bubble moves
    // that step is skipped and frames scale the small blur up as they draw it.
    void prepare(const Key& key, bool forDevice = true);
    // Paints the shadow of the frame whose top-left corner is at `frameOrigin`, at `opacity`.
    void paint(QPainter& painter, QPointF frameOrigin, double opacity) const;

private:
    void scaleUp();

    Key m_key;
    QSizeF m_box;
    QImage m_small;
    QImage m_image;
};
