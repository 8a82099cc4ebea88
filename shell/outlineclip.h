#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRegion>

// An outline's clip made once for one area and device, for content drawn over and over at rest:
// the whole points that lie wholly inside it, where drawing needs no clip at all, and its
// antialiased coverage for the points along its edge. Clipping to the path afresh costs a
// rasterisation of the whole outline on every paint.
class OutlineClip {
public:
    // `outline` and `area` in one coordinate system, drawn at `devicePixelRatio`.
    struct Key {
        QPainterPath outline;
        QRect area;
        double devicePixelRatio = 0;
        bool operator==(const Key&) const = default;
    };

    const Key& key() const { return m_key; }
    void prepare(const Key& key);

    // The whole points of the area wholly inside the outline.
    const QRegion& inside() const { return m_inside; }
    // The area's pixels with the outline's coverage as alpha; its origin is the area's corner.
    const QImage& coverage() const { return m_coverage; }

private:
    Key m_key;
    QRegion m_inside;
    QImage m_coverage;
};
