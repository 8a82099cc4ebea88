#pragma once

#include "shell/notchshape.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <vector>

class QImage;
class QPainter;

// Lays a picture drawn around one bubble outline (a blurred shadow, a glow) over another outline
// of the same family, so that it need not be drawn again for every outline a spring passes
// through. The picture is cut at the outline's corners into bands: the margin outside the frame
// keeps its size, each corner is scaled by the ratio of its radii, and the straight stretches
// between the corners take up the rest. The outline itself lands exactly on the new one; soft
// things around it are bent a little, which nobody sees while the bubble moves.
class OutlineWarp {
public:
    struct Outline {
        QSizeF frame;
        double topRadius = 0;
        double bottomRadius = 0;

        bool operator==(const Outline&) const = default;
    };

    // How the straight stretches between the corners change length: scaled, for pictures that
    // vary along them (a glow's colours); or cut from their middle and repeated, for pictures
    // that are the same all along them (a shadow), which keeps every copy at full speed.
    enum class Stretch { scale, repeat };

    // The identity: draws pictures where they are.
    OutlineWarp() = default;
    // From the picture around `from` to the same picture around `to`; the picture reaches
    // `margin` points outside the frame on every side and its top-left corner is its origin.
    OutlineWarp(const Outline& from, const Outline& to, double margin,
                Stretch stretch = Stretch::scale);

    bool isIdentity() const { return m_identity; }
    // Where a point of the source picture lands in the target picture (both in points).
    QPointF map(QPointF source) const;

    // Draws the part `source` (in pixels of `image`, which holds the picture at `pixelsPerPoint`)
    // with the target picture's origin at `origin`. Bands are drawn in device pixels: those
    // that are only moved are plain copies, stretched ones are scaled without filtering.
    void draw(QPainter& painter, QPointF origin, const QImage& image, const QRectF& source,
              double pixelsPerPoint) const;

    // Device pixels along one direction of a drawing and the picture's pixel each shows: from
    // device pixel `first` on, the picture's column (row), or -1 where nothing is drawn.
    struct PixelRun {
        int first = 0;
        std::vector<int> source;
    };
    // Where draw() lays the picture's columns [left, right) (rows [top, bottom)) of an image
    // `extent` pixels wide (tall) on a device drawn through `device`, which only scales and
    // moves, within the device pixels [low, high): as the paint engine lays each piece, a
    // stretched one by nearest pixel. Drawing pixel by pixel through two of these gives what
    // draw() gives.
    PixelRun columns(const QTransform& device, double originX, double left, double right,
                     double pixelsPerPoint, int extent, int low, int high) const;
    PixelRun rows(const QTransform& device, double originY, double top, double bottom,
                  double pixelsPerPoint, int extent, int low, int high) const;

private:
    // Band edges along x (left margin, flare, bottom corner, straight bottom, and back) and y
    // (top margin, flare, straight side, bottom corner, bottom margin).
    using XKnots = std::array<double, 8>;
    using YKnots = std::array<double, 6>;
    static XKnots xKnots(const Outline& outline, double margin);
    static YKnots yKnots(const Outline& outline, double margin);

    bool m_identity = true;
    Stretch m_stretch = Stretch::scale;
    XKnots m_fromX{};
    XKnots m_toX{};
    YKnots m_fromY{};
    YKnots m_toY{};
};
