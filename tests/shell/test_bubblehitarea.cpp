#include "shell/bubblehitarea.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// The part of the panel that takes clicks holds every pixel the bubble paints, and not much
// more: a click a few pixels beside the outline goes through.
class BubbleHitAreaTest : public QObject {
    Q_OBJECT

private slots:
    void coversTheOutlineClosely_data() {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("topRadius");
        QTest::addColumn<double>("bottomRadius");
        QTest::addColumn<double>("ratio");

        QTest::newRow("open, auth") << QRectF(60, 0, 820, 324) << 16.0 << 38.0 << 1.0;
        QTest::newRow("open, ratio 2") << QRectF(60, 0, 820, 324) << 16.0 << 38.0 << 2.0;
        QTest::newRow("open, ratio 1.25") << QRectF(60, 0, 820, 317) << 16.0 << 38.0 << 1.25;
        QTest::newRow("closed notch") << QRectF(380, 0, 180, 24) << 6.0 << 12.0 << 1.0;
        QTest::newRow("mid-spring, fractional")
            << QRectF(143.37, 0, 653.26, 201.8) << 11.3 << 27.9 << 1.5;
        QTest::newRow("radii larger than the frame allows")
            << QRectF(10, 0, 40, 20) << 16.0 << 38.0 << 2.0;
    }

    void coversTheOutlineClosely() {
        QFETCH(QRectF, frame);
        QFETCH(double, topRadius);
        QFETCH(double, bottomRadius);
        QFETCH(double, ratio);
        const NotchShape shape{topRadius, bottomRadius, true, 0};

        const QList<QRect> rects = BubbleHitArea::of(frame, shape, ratio);
        QVERIFY(rects.size() <= 2 * BubbleHitArea::steps + 1);

        // The outline as painted, at the device's pixels.
        const QSize size(static_cast<int>((frame.right() + 4) * ratio),
                         static_cast<int>((frame.bottom() + 4) * ratio));
        QImage painted(size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(ratio, ratio);
            painter.fillPath(shape.path(frame), Qt::white);
        }

        QImage taken(size, QImage::Format_ARGB32_Premultiplied);
        taken.fill(Qt::transparent);
        {
            QPainter painter(&taken);
            for (const QRect& rect : rects) {
                painter.fillRect(rect, Qt::white);
            }
        }

        int paintedPixels = 0;
        int coveredOutside = 0;
        for (int y = 0; y < size.height(); ++y) {
            const auto* paintedLine = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
            const auto* takenLine = reinterpret_cast<const QRgb*>(taken.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const bool inArea = qAlpha(takenLine[x]) > 0;
                if (qAlpha(paintedLine[x]) > 0) {
                    ++paintedPixels;
                    if (!inArea) {
                        QFAIL(qPrintable(QStringLiteral("(%1, %2) left out").arg(x).arg(y)));
                    }
                } else if (inArea) {
                    ++coveredOutside;
                }
            }
        }
        // Beyond the outline it takes a seam along the curves: a small part of what the curves
        // cut off the frame, which a single rectangle would take whole.
        QVERIFY(paintedPixels > 0);
        const double cutOff = frame.width() * frame.height() * ratio * ratio - paintedPixels;
        QVERIFY2(coveredOutside < cutOff / 4,
                 qPrintable(QStringLiteral("%1 of %2").arg(coveredOutside).arg(cutOff)));
    }

    void nothingForNoOutline() {
        QVERIFY(BubbleHitArea::of(QRectF(), NotchShape{6, 12, true, 0}, 1).isEmpty());
        QVERIFY(BubbleHitArea::of(QRectF(0, 0, 10, 10), NotchShape{6, 12, true, 0}, 0).isEmpty());
    }
};

QTEST_MAIN(BubbleHitAreaTest)
#include "test_bubblehitarea.moc"
