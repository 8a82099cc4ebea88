#include "shell/contenteffect.h"

#include "shell/imageblur.h"
#include "shell/picturerect.h"
#include "shell/rasterdevice.h"
#include "shell/scaledpicture.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The part of `bounds` (the painter's logical coordinates) that the paint under way covers: the
// region the window system asked for, or all of it when painting is not clipped.
QRegion repaintedPart(QPainter& painter, const QRect& bounds) {
    const QPaintEngine* engine = painter.paintEngine();
    const QRegion deviceClip = engine != nullptr ? engine->systemClip() : QRegion();
    if (deviceClip.isEmpty()) {
        return bounds;
    }
    const QTransform toLogical = painter.deviceTransform().inverted();
    QRegion logical;
    for (const QRect& rect : deviceClip) {
        // A scaled device may cut a point in two: take the whole point.
        logical += toLogical.mapRect(QRectF(rect)).toAlignedRect();
    }
    return logical & bounds;
}

// The edge's rectangles gathered into pieces that are each drawn through a buffer of their
// bounds: the edge runs round the whole content, and one buffer of its bounds would be as large.
// Neighbours share a piece while its bounds stay mostly theirs, so that few renders are made.
std::vector<QRegion> edgePieces(const QRegion& edge) {
    constexpr qint64 looseArea = 256;
    const auto area = [](const QRect& rect) { return qint64{rect.width()} * rect.height(); };
    struct Piece {
        QRect bounds;
        qint64 area = 0;
        std::vector<QRect> rects;
    };
    std::vector<Piece> pieces;
    for (const QRect& rect : edge) {
        const auto fits = [&](const Piece& piece) {
            return area(piece.bounds | rect) <= 2 * (piece.area + area(rect)) + looseArea;
        };
        auto piece = std::find_if(pieces.begin(), pieces.end(), fits);
        if (piece == pieces.end()) {
            piece = pieces.insert(pieces.end(), Piece{rect, 0, {}});
        }
        piece->bounds |= rect;
        piece->area += area(rect);
        piece->rects.push_back(rect);
    }
    std::vector<QRegion> regions;
    regions.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        QRegion region;
        region.setRects(piece.rects.data(), static_cast<int>(piece.rects.size()));
        regions.push_back(region);
    }
    return regions;
}

} // namespace

ContentEffect::ContentEffect(QObject* parent) : QGraphicsEffect(parent) {}

void ContentEffect::setAppearance(double opacity, double blurRadius, double scale) {
    if (opacity == m_opacity && blurRadius == m_blurRadius && scale == m_scale) {
        return;
    }
    m_opacity = opacity;
    m_sharpening = blurRadius < m_blurRadius;
    m_blurRadius = blurRadius;
    m_scale = scale;
    update();
}

void ContentEffect::setClip(const NotchShape& shape, const QRectF& frame) {
    setClip(shape.path(frame));
    m_clipShape.emplace(shape, frame);
}

void ContentEffect::setClip(const QPainterPath& outline) {
    m_clipShape.reset();
    if (outline == m_clip) {
        return;
    }
    m_clip = outline;
    m_clipIsRest = !m_restFrame.isEmpty() && m_clip == m_restShape.path(m_restFrame);
    update();
}

void ContentEffect::setRestOutline(const NotchShape& shape, const QRectF& frame) {
    if (shape != m_restShape || frame != m_restFrame) {
        m_restShape = shape;
        m_restFrame = frame;
        m_clipIsRest = !m_restFrame.isEmpty() && m_clip == m_restShape.path(m_restFrame);
    }
    // Asked for again when told again: the clip let go while hidden is prepared again as the
    // bubble shows, before the paint that needs it.
    auto* content = qobject_cast<QWidget*>(parent());
    if (content == nullptr || !content->isVisible() || frame.isEmpty()) {
        return;
    }
    const double dpr = m_devicePixelRatio > 0 ? m_devicePixelRatio : content->devicePixelRatioF();
    // The prepared clip serves whole device pixels per point only (see drawAtRest()).
    if (dpr == std::round(dpr)) {
        prepareRestClip(content->rect(), dpr);
    }
}

bool ContentEffect::prepareRestClip(const QRect& area, double devicePixelRatio) {
    m_restClipPreparation.collect(m_restClip, false);
    const OutlineClip::Key wanted{m_restShape, m_restFrame, area, devicePixelRatio};
    if (m_restClip.key() == wanted) {
        return true;
    }
    m_restClipPreparation.request(wanted);
    return false;
}

void ContentEffect::draw(QPainter* painter) {
    if (m_opacity <= 0) {
        releaseMotionPictures();
        return;
    }
    auto* content = qobject_cast<QWidget*>(parent());
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    if (painter->device() != nullptr) {
        m_devicePixelRatio = painter->device()->devicePixelRatioF();
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (content != nullptr && m_opacity >= 1 && m_scale == 1 && m_blurRadius < 0.25) {
        releaseMotionPictures();
        m_moving.forgetPrepared();
        m_reduced.forgetPrepared();
        drawAtRest(*painter, *content, bounds.toAlignedRect());
        painter->restore();
        return;
    }

    // The device as it is before the clip, for laying the moving pictures on by hand.
    const std::optional<RasterDevice> device =
        m_clipShape && content != nullptr ? RasterDevice::of(*painter) : std::nullopt;
    m_movingCoverageMade = false;
    if (!m_clip.isEmpty()) {
        painter->setClipPath(m_clip, Qt::IntersectClip);
    }
    painter->setOpacity(painter->opacity() * std::min(m_opacity, 1.0));
    if (m_scale != 1) {
        const QPointF anchor(bounds.center().x(), bounds.top());
        painter->translate(anchor);
        painter->scale(m_scale, m_scale);
        painter->translate(-anchor);
    }

    if (content == nullptr) {
        QPoint offset;
        const QPixmap pixmap =
            sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->drawPixmap(offset, pixmap);
    } else if (m_blurRadius < 0.25) {
        // As the source's own picture is drawn (the content at the device's ratio, laid on
        // through the painter's transform), but into memory kept through the motion: the
        // source's picture is fresh each time the content repaints, and faults in every page.
        const QRect area = bounds.toAlignedRect();
        const double dpr = painter->device()->devicePixelRatio();
        QImage& picture = m_moving.cleared((QSizeF(area.size()) * dpr).toSize(), dpr);
        content->render(&picture, -area.topLeft(), QRegion(), QWidget::DrawChildren);
        drawScaled(*painter, device, QRectF(area.topLeft(), QSizeF(picture.size()) / dpr), picture);
        m_moving.drop();
        keptScaleDrawn(dpr);
    } else {
        // Blurred at reduced resolution, drawn there directly: the blur removes the detail that
        // is lost.
        const double pixelsPerPoint = 1 / std::clamp(m_blurRadius / 2, 1.0, 4.0);
        const QSize small(
            std::max(1, static_cast<int>(std::ceil(bounds.width() * pixelsPerPoint))),
            std::max(1, static_cast<int>(std::ceil(bounds.height() * pixelsPerPoint))));
        QImage& image = m_reduced.cleared(small, 1);
        {
            QPainter reduced(&image);
            reduced.setRenderHint(QPainter::Antialiasing);
            reduced.setRenderHint(QPainter::TextAntialiasing);
            reduced.scale(pixelsPerPoint, pixelsPerPoint);
            content->render(&reduced, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        blurImage(image, m_blurRadius * pixelsPerPoint);
        drawScaled(*painter, device, QRectF(bounds.topLeft(), QSizeF(small) / pixelsPerPoint),
                   image);
        m_reduced.drop();
        keepGlyphs(*content, bounds.toAlignedRect(), pixelsPerPoint,
                   painter->device()->devicePixelRatio());
        m_lastPixelsPerPoint = pixelsPerPoint;
    }
    painter->restore();
}

void ContentEffect::drawScaled(QPainter& painter, const std::optional<RasterDevice>& device,
                               const QRectF& target, const QImage& picture) {
    // The coverage serves a device of whole pixels a point, the content on whole pixels.
    const bool byHand = [&] {
        if (!device || !m_clipShape || !RasterDevice::paintEngineBlendsWide() ||
            !painter.testRenderHint(QPainter::Antialiasing) ||
            !painter.testRenderHint(QPainter::SmoothPixmapTransform)) {
            return false;
        }
        const QTransform& toDevice = device->transform();
        return toDevice.type() <= QTransform::TxScale && toDevice.m11() == toDevice.m22() &&
               toDevice.m11() == std::round(toDevice.m11()) && toDevice.m11() >= 1 &&
               toDevice.dx() == std::round(toDevice.dx()) &&
               toDevice.dy() == std::round(toDevice.dy());
    }();
    if (byHand) {
        if (!m_movingCoverageMade) {
            const auto& [shape, frame] = *m_clipShape;
            m_coverage.prepare(m_clip, shape, frame, device->transform(), device->bounds());
            m_movingCoverageMade = true;
        }
        if (m_scaled.draw(*device, m_coverage, painter.deviceTransform(), target, picture,
                          painter.opacity())) {
            return;
        }
    }
    painter.drawImage(target, picture);
}

void ContentEffect::keptScaleDrawn(double scale) {
    for (KeptScale& kept : m_kept) {
        if (kept.scale == scale) {
            kept.scalesSince.fill(0);
        }
    }
}

void ContentEffect::keepGlyphs(QWidget& content, const QRect& area, double pixelsPerPoint,
                               double devicePixelRatio) {
    // A font engine keeps the glyphs of the ten transforms it drew at last and forgets the one
    // unused longest. Blurred, the content's text is drawn at a new scale on every frame, and an
    // opening's ten of them push out the device's scale and one pixel a point, where its last
    // blurred frames are drawn (the same at ratio 1): the first frame drawn at either would form
    // every glyph anew. A part of the content drawn at each keeps its glyphs among the ten (or
    // forms them, where a closing pushed them out): while the content appears, one part on every
    // frame while the reduced picture has at most a quarter of the pixels (the cheap frames),
    // later only where a part would fall out otherwise.
    const std::array<double, 2> scales{devicePixelRatio, 1};
    const std::size_t keptCount = devicePixelRatio == 1 ? 1 : 2;
    for (std::size_t i = 0; i < keptCount; ++i) {
        if (m_kept[i].scale != scales[i]) {
            // Drawn at another device before: nothing known of it.
            m_kept[i].scale = scales[i];
            m_kept[i].scalesSince.fill(keptScales);
        }
    }
    if (pixelsPerPoint == 1) {
        keptScaleDrawn(1);
        return;
    }
    if (pixelsPerPoint != m_lastPixelsPerPoint) {
        for (std::size_t i = 0; i < keptCount; ++i) {
            for (int& since : m_kept[i].scalesSince) {
                ++since;
            }
        }
    }
    if (!m_sharpening) {
        return;
    }
    for (std::size_t i = 0; i < keptCount; ++i) {
        KeptScale& kept = m_kept[i];
        int part = kept.nextPart;
        if (pixelsPerPoint > 0.5) {
            const auto* behind = std::max_element(kept.scalesSince.begin(), kept.scalesSince.end());
            if (*behind < keptScales) {
                continue;
            }
            part = static_cast<int>(behind - kept.scalesSince.begin());
        } else {
            kept.nextPart = (kept.nextPart + 1) % partCount;
        }
        drawPart(content, area, kept.scale, part);
        kept.scalesSince[static_cast<std::size_t>(part)] = 0;
    }
}

void ContentEffect::drawPart(QWidget& content, const QRect& area, double scale, int part) {
    // Into memory the sharp frames clear anyway.
    const int height = (area.height() + partCount - 1) / partCount;
    const QRect rows = QRect(area.left(), area.top() + part * height, area.width(), height) & area;
    if (rows.isEmpty()) {
        return;
    }
    QImage& picture = m_moving.cleared((QSizeF(rows.size()) * scale).toSize(), scale);
    content.render(&picture, QPoint(), QRegion(rows), QWidget::DrawChildren);
    m_moving.drop();
}

void ContentEffect::drawAtRest(QPainter& painter, QWidget& content, const QRect& bounds) {
    // At rest the content is drawn straight onto the bubble: nothing to compose, so no copy of it
    // is made on every frame. Only the part being repainted is drawn: a caret's blink or the
    // glow's turn must not lay out every line of text again.
    const QPoint origin = bounds.topLeft();
    const QRegion part = repaintedPart(painter, bounds).translated(-origin);
    if (part.isEmpty()) {
        return;
    }
    m_cutByPreparedClip = false;
    const auto render = [&](const QRegion& region) {
        if (!region.isEmpty()) {
            content.render(&painter, origin + region.boundingRect().topLeft(), region,
                           QWidget::DrawChildren);
        }
    };
    if (m_clip.isEmpty()) {
        render(part);
        return;
    }
    // The prepared clip serves where the content's points fall on whole pixels of a device it can
    // reach; elsewhere the path clips.
    const std::optional<RasterDevice> device = RasterDevice::of(painter);
    const double dpr = painter.device()->devicePixelRatioF();
    const QTransform toDevice = device ? device->transform() : QTransform();
    const QPointF corner = toDevice.map(QPointF(origin));
    if (!device || toDevice.type() > QTransform::TxScale || toDevice.m11() != dpr ||
        toDevice.m22() != dpr || dpr != std::round(dpr) || corner != corner.toPoint()) {
        painter.setClipPath(m_clip.translated(origin), Qt::IntersectClip);
        render(part);
        return;
    }
    // While the outline moves (a screen switch cross-fades at full opacity) every paint has
    // another; at rest the path serves until the worker has the clip, so no paint waits for it.
    if (!m_clipIsRest || !prepareRestClip(bounds.translated(-origin), dpr)) {
        m_picturesLaid = 0;
        if (m_clipShape) {
            m_throughDevice = device;
            m_throughOrigin = origin;
            m_throughCoverageMade = false;
        }
        painter.setClipPath(m_clip.translated(origin), Qt::IntersectClip);
        render(part);
        m_throughDevice.reset();
        return;
    }
    m_cutByPreparedClip = true;
    // Wholly inside the outline a clip changes no pixel.
    render(part & m_restClip.inside());
    const QRegion edge = part - m_restClip.inside();
    if (!edge.isEmpty()) {
        drawEdge(*device, content, edge, corner.toPoint());
    }
}

void ContentEffect::drawImage(QPainter& painter, const QWidget& drawn, const QPointF& at,
                              const QImage& picture) {
    for (const QWidget* widget = &drawn; widget != nullptr; widget = widget->parentWidget()) {
        if (auto* effect = qobject_cast<ContentEffect*>(widget->graphicsEffect())) {
            if (effect->drawThroughOutline(painter, at, picture)) {
                return;
            }
            break;
        }
    }
    painter.drawImage(at, picture);
}

bool ContentEffect::drawThroughOutline(QPainter& painter, const QPointF& at,
                                       const QImage& picture) {
    if (!m_throughDevice || !m_clipShape || picture.isNull() ||
        !RasterDevice::paintEngineBlendsWide() ||
        picture.format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    // The painter's own clip is the outline's path: the coverage stands for it.
    const std::optional<RasterDevice> device = RasterDevice::of(painter, false);
    if (!device || !device->sameImage(*m_throughDevice)) {
        return false;
    }
    const QTransform& toDevice = device->transform();
    const double ratio = m_throughDevice->transform().m11();
    const QPointF corner = toDevice.map(at);
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio ||
        toDevice.m22() != ratio || picture.devicePixelRatio() != ratio ||
        corner != corner.toPoint()) {
        return false;
    }
    // The engine draws a picture of more pixels than points through its transform, covering
    // its rectangle as PictureRect works out when it antialiases, in full when it does not.
    const bool throughTransform = ratio > 1 || toDevice.type() > QTransform::TxTranslate;
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    if (!m_throughCoverageMade) {
        const auto& [shape, frame] = *m_clipShape;
        m_coverage.prepare(m_clip.translated(m_throughOrigin), shape,
                           frame.translated(m_throughOrigin), m_throughDevice->transform(),
                           m_throughDevice->bounds());
        m_throughBounds = m_coverage.boundsWithin(*m_throughDevice);
        m_throughCoverageMade = true;
    }
    std::optional<PictureRect> rect;
    if (throughTransform && antialiased) {
        // The engine rasterises the rectangle within the clip's bounds and the bounds of the
        // region of the widget being drawn.
        rect.emplace(QRectF(at, QSizeF(picture.size()) / ratio), toDevice,
                     m_throughBounds & device->clipBounds());
        if (!rect->isValid()) {
            return false;
        }
    }
    // Clipped as the engine clips it: to the path as it was set, within what the painter could
    // draw on then. The region of the widget being drawn, the device's clip now, does not narrow
    // a clip the painter holds already.
    m_coverage.drawPicture(*m_throughDevice, picture, corner.toPoint(), painter.opacity(),
                           rect ? &*rect : nullptr);
    ++m_picturesLaid;
    return true;
}

void ContentEffect::releaseMotionPictures() {
    m_moving.release();
    m_reduced.release();
}

void ContentEffect::releaseMemory() {
    m_restClip = OutlineClip();
    // Kept through rests in between: made again, their buffers would be fresh memory faulting in
    // on a motion's first frame.
    m_coverage.release();
    m_scaled.release();
    m_edge = std::vector<std::uint32_t>();
    releaseMotionPictures();
    m_moving.forgetPrepared();
    m_reduced.forgetPrepared();
}

void ContentEffect::prepareMotion(QSize size, double devicePixelRatio) {
    // Sharp at the device's ratio, and blurred at up to a pixel a point.
    m_moving.prepare((QSizeF(size) * devicePixelRatio).toSize());
    m_reduced.prepare(size);
}

void ContentEffect::drawEdge(const RasterDevice& device, QWidget& content, const QRegion& edge,
                             QPoint origin) {
    for (const QRegion& piece : edgePieces(edge)) {
        drawEdgePiece(device, content, piece, origin);
    }
}

void ContentEffect::drawEdgePiece(const RasterDevice& device, QWidget& content,
                                  const QRegion& piece, QPoint origin) {
    const auto scale = static_cast<int>(m_restClip.key().devicePixelRatio);
    const QRect bounds = piece.boundingRect();
    const QSize size = bounds.size() * scale;
    const auto pixelCount = static_cast<std::size_t>(size.width()) * size.height();
    if (m_edge.size() < pixelCount) {
        m_edge.resize(pixelCount);
    }
    // Over the kept buffer, without a copy of it: the image is gone before the buffer changes.
    QImage buffer(reinterpret_cast<uchar*>(m_edge.data()), size.width(), size.height(),
                  static_cast<qsizetype>(size.width()) * 4, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(scale);
    {
        QPainter painter(&buffer);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : piece) {
            painter.fillRect(rect.translated(-bounds.topLeft()), Qt::transparent);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        content.render(&painter, QPoint(), piece, QWidget::DrawChildren);
    }
    // Cut as the painter's destination-in would, then laid on pixel for pixel.
    std::vector<std::uint8_t> coverage;
    for (const QRect& rect : piece) {
        const QRect pixels(rect.topLeft() * scale, rect.size() * scale);
        const QPoint inBuffer = pixels.topLeft() - bounds.topLeft() * scale;
        coverage.resize(static_cast<std::size_t>(pixels.width()));
        for (int y = 0; y < pixels.height(); ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(buffer.scanLine(inBuffer.y() + y)) + inBuffer.x();
            m_restClip.coverageOfRow(pixels.top() + y, pixels.left(), pixels.right() + 1,
                                     coverage.data());
            // The content leaves most of its edge empty.
            bool blank = true;
            for (int x = 0; x < pixels.width(); ++x) {
                if (row[x] != 0) {
                    row[x] =
                        RasterDevice::multiplyPixel(row[x], coverage[static_cast<std::size_t>(x)]);
                    blank = blank && row[x] == 0;
                }
            }
            if (!blank) {
                device.blendRow(origin.x() + pixels.left(), origin.y() + pixels.top() + y, row,
                                pixels.width());
            }
        }
    }
}
