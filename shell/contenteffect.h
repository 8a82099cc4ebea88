#pragma once

#include "shell/backgroundpreparation.h"
#include "shell/motionpicture.h"
#include "shell/notchshape.h"
#include "shell/outlineclip.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QPainterPath>

#include <cstdint>
#include <vector>

class RasterDevice;

// How the bubble's content appears and disappears: faded, blurred and scaled about its top
// centre, and always clipped to the bubble's outline.
class ContentEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit ContentEffect(QObject* parent = nullptr);

    // `blurRadius` in points; `scale` 1 is the natural size.
    void setAppearance(double opacity, double blurRadius, double scale);
    // The outline in the content widget's coordinates.
    void setClip(const QPainterPath& outline);
    // The outline the clip settles on, `shape.path(frame)` in the content widget's coordinates:
    // its clip is prepared on a worker as soon as it is known, and cuts the content at rest once
    // it is there. Until then, and for any other outline, the path clips.
    void setRestOutline(const NotchShape& shape, const QRectF& frame);
    // Whether the last paint at rest was cut by the prepared clip.
    bool cutByPreparedClip() const { return m_cutByPreparedClip; }

    double opacity() const { return m_opacity; }
    double blurRadius() const { return m_blurRadius; }
    // Lets go what is kept for drawing the content (the clip prepared at rest and its buffer, the
    // moving content's picture), while it is not shown.
    void releaseMemory();
    // The content, of `size` points, is about to appear at `devicePixelRatio`: the memory of its
    // moving pictures is made ready on a worker meanwhile.
    void prepareMotion(QSize size, double devicePixelRatio);
    double scale() const { return m_scale; }

protected:
    void draw(QPainter* painter) override;

private:
    // At rest: the content drawn straight onto the bubble, the part being repainted only.
    void drawAtRest(QPainter& painter, QWidget& content, const QRect& bounds);
    // The content's points in `edge` (its coordinates), which the outline covers in part: drawn
    // in a buffer, cut by the outline's prepared coverage, then laid onto the device with the
    // content's corner at device pixel `origin`.
    void drawEdge(const RasterDevice& device, QWidget& content, const QRegion& edge, QPoint origin);
    void releaseMotionPictures();
    // Draws one part more of the content at the device's scale, for its glyphs (see the .cpp).
    void warmDeviceGlyphs(QWidget& content, const QRect& area, double devicePixelRatio);
    // Takes a finished preparation and asks for the rest outline's clip over `area` at
    // `devicePixelRatio`, unless it is prepared already; returns whether it is.
    bool prepareRestClip(const QRect& area, double devicePixelRatio);
    void drawEdgePiece(const RasterDevice& device, QWidget& content, const QRegion& piece,
                       QPoint origin);

    double m_opacity = 1;
    double m_blurRadius = 0;
    double m_scale = 1;
    QPainterPath m_clip;
    // The content as it moves: unblurred, and blurred at a reduced size.
    MotionPicture m_moving;
    MotionPicture m_reduced;
    NotchShape m_restShape;
    QRectF m_restFrame;
    // Whether m_clip is the rest outline's path.
    bool m_clipIsRest = false;
    // The device pixel ratio of the last paint: what the clip is prepared for before a paint.
    double m_devicePixelRatio = 0;
    OutlineClip m_restClip;
    BackgroundPreparation<OutlineClip> m_restClipPreparation;
    bool m_cutByPreparedClip = false;
    // Which part of the content warmDeviceGlyphs() draws next, and the reduced resolution of
    // the last blurred frame.
    int m_warmedPart = 0;
    double m_lastPixelsPerPoint = 0;
    // The pixels of the edge's pieces, one at a time.
    std::vector<std::uint32_t> m_edge;
};
