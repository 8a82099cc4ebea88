#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QRegion>

#include <array>

// The bubble's outline: a body with rounded bottom corners whose top corners flare outward to
// meet the top edge of the rectangle at its full width, as if grown out of the screen's edge.
struct NotchShape {
    double topRadius = 0;
    double bottomRadius = 0;
    // Closed along the top edge (fill, clip) or open there (a rim stroked without a top line).
    bool closed = true;
    // Height of a straight-walled strip above the flares, inside the rectangle.
    double topExtension = 0;

    // The outline in `rect` (y grows downward). Radii larger than the rectangle allows are
    // clamped; every corner is a cubic whose handles are 0.62 of the corner's radius long.
    QPainterPath path(const QRectF& rect) const;

    // The whole points that a fill of path(rect) (or a clip to it) covers in full for certain, at
    // any whole number of pixels per point: those a point clear of every edge and clear of the
    // corners' curves, each of which stays within its corner's square.
    QRegion wellInside(const QRectF& rect) const;

    // Whole points that hold the rest of a fill of path(rect) (or a clip to it), at any whole
    // number of pixels per point, in four rectangles apart from each other and from
    // wellInside(rect) less them: the rows of the top edge and the flares, those of the bottom
    // corners and edge, and in between a point around each wall. Each reaches left of the outline
    // in its rows but the right wall's, whose rows hold no edge but the left wall: the painter's
    // coverage in a picture whose left side cuts through the outline where an edge runs nearly
    // level comes out otherwise (its rasteriser folds the cells left of its clip into one).
    std::array<QRect, 4> alongEdge(const QRectF& rect) const;

    // The radii as drawn in a body (the rectangle below the top extension) of `body`'s size.
    struct Radii {
        double top = 0;
        double bottom = 0;
    };
    Radii radiiIn(QSizeF body) const;

    // How far the outline stands in from the rectangle's side `depth` below its top, within a
    // flare of `radius`: 0 at the top edge, `radius` where the flare meets the wall.
    static double topFlareInset(double radius, double depth);
    // How far the outline stands in from a side wall `depth` below where a bottom corner of
    // `radius` begins: 0 there, `radius` at the bottom edge.
    static double bottomCornerInset(double radius, double depth);

    bool operator==(const NotchShape&) const = default;
};
