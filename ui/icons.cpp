/*
 * Turns SVG resources into tinted pixmaps through two caches. pixmap() looks for a finished pixmap
 * first; on a miss render() takes the symbol's shape from coverage(), which parses the SVG only
 * for a new name and pixel size, and recolours it. A new colour therefore costs a fill, not
 * another SVG rendering.
 */
#include "ui/icons.h"

#include "ui/appresources.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

QString resourceFor(const QString& name) {
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

// The symbol's coverage at a pixel size, rendered once per name and size.
QImage coverage(const QString& name, int pixels) {
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1|%2").arg(name).arg(pixels);
    if (const auto found = cache.constFind(key); found != cache.cend()) {
        return *found;
    }
    QSvgRenderer renderer(resourceFor(name));
    // A failure is not cached, so an unknown name is looked up again on each request.
    if (!renderer.isValid()) {
        return {};
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The painter must let go of the image before the cache and the caller share it.
    painter.end();
    cache.insert(key, image);
    return image;
}

QPixmap render(const QString& name, double size, const QColor& colour, qreal dpr) {
    // Rounds up to whole device pixels, at least one: size 11 at ratio 1.5 is 16.5, so 17 pixels.
    const int pixels = std::max(1, static_cast<int>(std::ceil(size * dpr)));
    QImage image = coverage(name, pixels);
    if (image.isNull()) {
        return {};
    }
    // Painting detaches this copy from the cached image, whose coverage stays untouched for the
    // next colour.
    QPainter painter(&image);
    // Keep the symbol's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(dpr);
    return result;
}

} // namespace

namespace Icons {

bool exists(const QString& name) {
    AppResources::ensureLoaded();
    return QFile::exists(resourceFor(name));
}

QPixmap pixmap(const QString& name, double size, const QColor& colour, qreal dpr) {
    AppResources::ensureLoaded();
    // Hover animations ask for many passing colours: keep only the recent ones.
    static QCache<QString, QPixmap> cache(256);
    // The colour enters with its alpha, so equal tints of different opacity get separate entries.
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(name).arg(size).arg(colour.rgba(), 8, 16).arg(dpr);
    if (const QPixmap* found = cache.object(key)) {
        return *found;
    }
    QPixmap result = render(name, size, colour, dpr);
    if (!result.isNull()) {
        // The cache owns this copy and may delete it on a later insertion, so callers get a pixmap
        // by value, not a pointer into the cache.
        cache.insert(key, new QPixmap(result));
    }
    return result;
}

} // namespace Icons
