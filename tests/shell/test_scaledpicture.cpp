#include "shell/notchshape.h"
#include "shell/outlinecoverage.h"
#include "shell/rasterdevice.h"
#include "shell/scaledpicture.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QThreadPool>

#include <cstdlib>
#include <optional>

namespace {

// A device on memory of one alignment: which pixels the engine blends in one group depends on
// where they lie in memory, so that two devices compare only so.
QImage canvas(QSize pixels, int ratio) {
    const auto bytes = static_cast<std::size_t>(pixels.width()) * pixels.height() * 4;
    void* memory = std::aligned_alloc(64, bytes);
    QImage image(static_cast<uchar*>(memory), pixels.width(), pixels.height(),
                 static_cast<qsizetype>(pixels.width()) * 4, QImage::Format_ARGB32_Premultiplied,
                 std::free, memory);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(20, 30, 50, 230));
    return image;
}

// Content as a screen draws it: a translucent panel reaching the picture's edge, with text over
// it and beside it, at `pixelsPerPoint`.
QImage content(QSize points, double pixelsPerPoint) {
    QWidget screen;
    screen.resize(points);
    auto* panel = new QFrame(&screen);
    panel->setGeometry(0, points.height() / 3, points.width() / 2, points.height());
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("background: rgba(58, 110, 165, 150);"));
    auto* label =
        new QLabel(QStringLiteral("the quick brown fox jumps over the lazy dog"), &screen);
    label->setGeometry(8, 4, points.width() - 8, points.height() - 4);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    QImage picture((QSizeF(points) * pixelsPerPoint).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.scale(pixelsPerPoint, pixelsPerPoint);
        screen.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return picture;
}

} // namespace

class TestScaledPicture : public QObject {
    Q_OBJECT

private slots:
    // Moving content drawn smoothly through the outline as the painter draws it, to the bit: at
    // the device's ratio and scaled about its top centre, and at a reduced resolution scaled up
    // (the appearance's blurred frames), the outline cutting through the picture or wider than
    // it, at opacities, off whole pixels. The painter draws on one of its pool's threads, where it
    // blends each row's spans at once (from its own thread it splits them among the pool's
    // threads, each sampling from its own first pixel, by rounding only), over few enough rows
    // that it blends them in one go.
    void drawsAsThePainter_data() {
        QTest::addColumn<int>("ratio");
        QTest::addColumn<double>("pixelsPerPoint");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QRectF>("outline");
        const QRectF narrow(31.5, 0, 361.25, 35.3);
        const QRectF wide(-12.25, 0, 470.5, 44.6);
        for (const int ratio : {1, 2}) {
            for (const double scale : {0.9, 0.9731, 0.99996}) {
                QTest::addRow("ratio %d, sharp, scale %g", ratio, scale)
                    << ratio << double(ratio) << scale << 0.83 << narrow;
            }
            QTest::addRow("ratio %d, sharp, outline wider", ratio)
                << ratio << double(ratio) << 0.9417 << 0.4 << wide;
            for (const double pixelsPerPoint : {1.0, 0.6093, 0.25}) {
                QTest::addRow("ratio %d, reduced %g", ratio, pixelsPerPoint)
                    << ratio << pixelsPerPoint << 0.9213 << 0.27 << narrow;
            }
            QTest::addRow("ratio %d, reduced, outline wider", ratio)
                << ratio << 0.5 << 0.9661 << 0.92 << wide;
        }
    }
    void drawsAsThePainter() {
        QFETCH(int, ratio);
        QFETCH(double, pixelsPerPoint);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        QFETCH(QRectF, outline);
        const QSize points(430, 38);
        const QImage picture = content(points, pixelsPerPoint);
        const NotchShape shape{9.3, 17.1, true, 0};
        const QPainterPath path = shape.path(outline);
        // The content's corner on the device, as the effect's painter has it.
        const QPoint corner(23, 2);
        const QRectF target(QPointF(), QSizeF(picture.size()) / pixelsPerPoint);
        const auto prepare = [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(corner);
        };
        const auto scaleAboutTopCentre = [&](QPainter& painter) {
            painter.setOpacity(opacity);
            const QPointF anchor(points.width() / 2.0, 0);
            painter.translate(anchor);
            painter.scale(scale, scale);
            painter.translate(-anchor);
        };
        const QSize pixels = QSize(480, 44) * ratio;

        QImage painters = canvas(pixels, ratio);
        QThreadPool::globalInstance()->start([&] {
            QPainter painter(&painters);
            prepare(painter);
            painter.setClipPath(path, Qt::IntersectClip);
            scaleAboutTopCentre(painter);
            painter.drawImage(target, picture);
        });
        QThreadPool::globalInstance()->waitForDone();

        QImage ours = canvas(pixels, ratio);
        {
            QPainter painter(&ours);
            prepare(painter);
            const std::optional<RasterDevice> device = RasterDevice::of(painter);
            QVERIFY(device);
            if (!RasterDevice::paintEngineBlendsWide()) {
                QSKIP("the paint engine blends otherwise on this processor");
            }
            OutlineCoverage coverage;
            coverage.prepare(path, shape, outline, device->transform(), device->bounds());
            scaleAboutTopCentre(painter);
            ScaledPicture scaled;
            QVERIFY(scaled.draw(*device, coverage, painter.deviceTransform(), target, picture,
                                painter.opacity()));
        }
        // Something was drawn.
        QVERIFY(ours != canvas(pixels, ratio));
        QCOMPARE(ours, painters);
    }

    // Where the engine draws another way, nothing is drawn and the painter is left to it.
    void declinesWhatTheEngineDrawsOtherwise() {
        QImage device = canvas(QSize(200, 100), 1);
        QPainter painter(&device);
        const std::optional<RasterDevice> raster = RasterDevice::of(painter);
        QVERIFY(raster);
        const NotchShape shape{6, 12, true, 0};
        const QRectF frame(10, 0, 180, 60);
        OutlineCoverage coverage;
        coverage.prepare(shape.path(frame), shape, frame, raster->transform(), raster->bounds());
        const QImage picture = content(QSize(150, 40), 1);
        const QImage before = device.copy();
        ScaledPicture scaled;
        // Moved only; scaled down by more than half; turned.
        QVERIFY(!scaled.draw(*raster, coverage, QTransform::fromTranslate(3, 4),
                             QRectF(QPointF(), picture.size()), picture, 1));
        QVERIFY(!scaled.draw(*raster, coverage, QTransform::fromScale(0.4, 0.4),
                             QRectF(QPointF(), picture.size()), picture, 1));
        QVERIFY(!scaled.draw(*raster, coverage, QTransform().rotate(10),
                             QRectF(QPointF(), picture.size()), picture, 1));
        QCOMPARE(device, before);
    }
};

QTEST_MAIN(TestScaledPicture)
#include "test_scaledpicture.moc"
