#pragma once

#include "shell/backgroundpreparation.h"
#include "shell/motionpicture.h"
#include "shell/notchshape.h"
#include "shell/outlineclip.h"
#include "shell/outlinecoverage.h"
#include "shell/rasterdevice.h"
#include "shell/scaledpicture.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QPainterPath>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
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
    // The outline `shape.path(frame)`, in the content widget's coordinates: known as a shape, the
    // pictures the content lays on while the outline moves (a switch's cross-fade) are cut by its
    // coverage here rather than by the paint engine (see drawImage()).
    void setClip(const NotchShape& shape, const QRectF& frame);
    // The outline the clip settles on, `shape.path(frame)` in the content widget's coordinates:
    // its clip is prepared on a worker as soon as it is known, and cuts the content at rest once
    // it is there. Until then, and for any other outline, the path clips.
    void setRestOutline(const NotchShape& shape, const QRectF& frame);
    // Whether the last paint at rest was cut by the prepared clip.
    bool cutByPreparedClip() const { return m_cutByPreparedClip; }
    // How many pictures the last paint through a moving outline laid on by hand (see drawImage()).
    int picturesLaidThroughOutline() const { return m_picturesLaid; }

    double opacity() const { return m_opacity; }
    double blurRadius() const { return m_blurRadius; }
    // Lets go what is kept for drawing the content (the clip prepared at rest and its buffer, the
    // moving content's picture), while it is not shown.
    void releaseMemory();
    // The content, of `size` points, is about to appear at `devicePixelRatio`: the memory of its
    // moving pictures is made ready on a worker meanwhile.
    void prepareMotion(QSize size, double devicePixelRatio);
    double scale() const { return m_scale; }

    // Draws `picture` with its top-left corner at `at`, as painter.drawImage(at, picture) does,
    // for `drawn`, a widget of the content (or the content itself) that `painter` paints. While
    // the content is drawn through a moving outline, the paint engine blends a picture span by
    // span through the outline's clip and hands the spans to its pool of threads, dozens of tasks
    // a frame; a picture pixel for pixel with the device is laid on here instead, on this thread,
    // cut by the outline's coverage with the paint engine's arithmetic.
    static void drawImage(QPainter& painter, const QWidget& drawn, const QPointF& at,
                          const QImage& picture);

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
    // After a blurred frame at `pixelsPerPoint`: draws a part of the content at the scales the
    // motion comes to where its glyphs would be forgotten otherwise (see the .cpp).
    void keepGlyphs(QWidget& content, const QRect& area, double pixelsPerPoint,
                    double devicePixelRatio);
    // The whole content was drawn at `scale`.
    void keptScaleDrawn(double scale);
    // Draws `part` of the content's partCount bands of rows at `scale`, for the glyphs the font
    // engines keep of it.
    void drawPart(QWidget& content, const QRect& area, double scale, int part);
    // Takes a finished preparation and asks for the rest outline's clip over `area` at
    // `devicePixelRatio`, unless it is prepared already; returns whether it is.
    bool prepareRestClip(const QRect& area, double devicePixelRatio);
    void drawEdgePiece(const RasterDevice& device, QWidget& content, const QRegion& piece,
                       QPoint origin);

    // Draws a moving picture into `target` as painter.drawImage(target, picture) does, by hand
    // where `device` (the painter's before the outline's clip) allows (see ScaledPicture).
    void drawScaled(QPainter& painter, const std::optional<RasterDevice>& device,
                    const QRectF& target, const QImage& picture);
    // Lays `picture` on through the moving outline, if the paint under way allows; returns
    // whether it did.
    bool drawThroughOutline(QPainter& painter, const QPointF& at, const QImage& picture);

    double m_opacity = 1;
    double m_blurRadius = 0;
    double m_scale = 1;
    QPainterPath m_clip;
    // The shape and frame of m_clip, when given as such.
    std::optional<std::pair<NotchShape, QRectF>> m_clipShape;
    // While the content is drawn through a moving outline: the device (clipped as it was before
    // the outline's path), the path as the painter clips to it, in the painter's coordinates at
    // `m_throughOrigin`, and whether m_coverage was made for it in this paint (when a picture
    // first asks for it).
    std::optional<RasterDevice> m_throughDevice;
    QPointF m_throughOrigin;
    bool m_throughCoverageMade = false;
    QRect m_throughBounds;
    // Whether m_coverage was made in this paint for the moving pictures.
    bool m_movingCoverageMade = false;
    // The moving outline's coverage, made again by each paint that needs it, either for the
    // pictures laid on at rest or for the moving ones (a paint draws one kind): one object, so
    // that its buffers, warm from an opening, serve the first switch after it.
    OutlineCoverage m_coverage;
    ScaledPicture m_scaled;
    int m_picturesLaid = 0;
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
    // The reduced resolution of the last blurred frame, and whether the blur shrank at the last
    // change of appearance (the content appearing).
    double m_lastPixelsPerPoint = 0;
    bool m_sharpening = false;
    // The bands of rows the content is drawn in at a kept scale, one at a time.
    static constexpr int partCount = 4;
    // A part is drawn again once this many new scales have come after it: nine leave its glyphs
    // the last of the ten.
    static constexpr int keptScales = 8;
    // The scales whose glyphs an opening keeps: the device's, and one pixel a point.
    struct KeptScale {
        double scale = 0;
        int nextPart = 0;
        // How many new reduced scales the content was drawn at since each part was drawn here.
        std::array<int, partCount> scalesSince{};
    };
    std::array<KeptScale, 2> m_kept;
    // The pixels of the edge's pieces, one at a time.
    std::vector<std::uint32_t> m_edge;
};
