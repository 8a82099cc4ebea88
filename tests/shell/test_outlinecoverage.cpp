#include "shell/outlinecoverage.h"
#include "shell/picturerect.h"
#include "shell/rasterdevice.h"

#include <QPainter>
#include <QTest>

#include <cstdint>
#include <vector>

namespace {

// The bubble's outlines as a motion passes through them: notch-sized, half open, overshooting,
// off whole points, and with the radii clamped by a small frame.
struct Outline {
    NotchShape shape;
    QRectF frame;
};

const Outline outlines[] = {
    {{6, 12, true, 0}, QRectF(320, 0, 180, 37)},
    {{11.37, 25.91, true, 0}, QRectF(151.25, 0, 517.5, 203.62)},
    {{16.4, 39.2, true, 0}, QRectF(57.8, 0, 828.45, 331.07)},
    {{16, 38, true, 0}, QRectF(60, 0, 820, 317)},
    {{16, 38, true, 0}, QRectF(60.5, 3.25, 40.3, 30.1)},
    {{9.6, 20.3, true, 4.5}, QRectF(100.3, 0, 600.7, 150.2)},
};

// The outline's coverage over the whole device as the painter clips to it: a clear picture
// filled opaque through the clip, each pixel's alpha.
QImage clipCoverage(const QPainterPath& path, const QTransform& toDevice, QSize pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toDevice);
    painter.setClipPath(path);
    painter.resetTransform();
    painter.fillRect(image.rect(), Qt::black);
    return image;
}

} // namespace

class TestOutlineCoverage : public QObject {
    Q_OBJECT

private slots:
    void coverageIsTheClipsOwn_data() {
        QTest::addColumn<int>("outline");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<QPoint>("offset");
        for (int outline = 0; outline < static_cast<int>(std::size(outlines)); ++outline) {
            for (const int ratio : {1, 2}) {
                for (const QPoint offset : {QPoint(0, 0), QPoint(-37, 11)}) {
                    QTest::addRow("outline %d, ratio %d, offset %d", outline, ratio, offset.x())
                        << outline << ratio << offset;
                }
            }
        }
    }
    void coverageIsTheClipsOwn() {
        QFETCH(int, outline);
        QFETCH(int, ratio);
        QFETCH(QPoint, offset);
        const auto& [shape, frame] = outlines[outline];
        const QPainterPath path = shape.path(frame);
        const QTransform toDevice =
            QTransform::fromTranslate(offset.x(), offset.y()).scale(ratio, ratio);
        const QSize pixels(960 * ratio, 360 * ratio);
        const QImage expected = clipCoverage(path, toDevice, pixels);

        // Asked about all of the device, and about a part cutting through the outline.
        for (const QRect& area : {QRect(QPoint(), pixels),
                                  QRect(QPoint(130, 20) * ratio, QSize(300, 200) * ratio)}) {
            OutlineCoverage coverage;
            coverage.prepare(path, shape, frame, toDevice, area);
            std::vector<std::uint8_t> row(static_cast<std::size_t>(pixels.width()));
            for (int y = 0; y < pixels.height(); ++y) {
                coverage.coverageOfRow(y, 0, pixels.width(), row.data());
                const auto* wanted = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                for (int x = 0; x < pixels.width(); ++x) {
                    const int want = area.contains(x, y) ? qAlpha(wanted[x]) : 0;
                    if (row[static_cast<std::size_t>(x)] != want) {
                        QFAIL(qPrintable(QStringLiteral("pixel %1, %2: %3, the clip's %4")
                                             .arg(x)
                                             .arg(y)
                                             .arg(row[static_cast<std::size_t>(x)])
                                             .arg(want)));
                    }
                }
            }
        }
    }
};

QTEST_MAIN(TestOutlineCoverage)
#include "test_outlinecoverage.moc"
