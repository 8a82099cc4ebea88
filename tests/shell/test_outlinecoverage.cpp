/*
 * Compares coverage and blending worked out by OutlineCoverage, PictureRect and RasterDevice with
 * what QPainter produces, and fails on a difference of a single level. First the rows of
 * OutlineCoverage are held against an antialiased clip, then the spans of PictureRect against a
 * picture drawn through a transform; the last test joins the classes to draw a picture and
 * compares whole images. Both sides of a comparison get the same geometry. An OutlineCoverage is
 * prepared for a path, a transform and an area of the device before rows are read from it or a
 * picture is drawn through it.
 */
#include "shell/outlinecoverage.h"
#include "shell/picturerect.h"
#include "shell/rasterdevice.h"

#include <QPainter>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// The bubble's outlines as a motion passes through them: notch-sized, half open, overshooting,
// off whole points, and with the radii clamped by a small frame.
struct Outline {
    NotchShape shape;
    QRectF frame;
};

// Tests address these by index. coverageIsTheClipsOwn goes through the whole array, while
// drawPictureIsThePaintersDrawImage takes index 1 and depends on that frame's size, so an entry
// put before it changes what that test draws through.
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
    // The clip path is mapped by the transform in force when it is set, so this has to come first.
    // Resetting the transform afterwards leaves the clip where it is and lets fillRect() work in
    // device pixels.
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
        // Points are scaled first and then moved by the offset in device pixels: at ratio 2 and
        // offset (-37, 11), the point (100, 50) lands on (163, 111).
        const QTransform toDevice =
            QTransform::fromTranslate(offset.x(), offset.y()).scale(ratio, ratio);
        const QSize pixels(960 * ratio, 360 * ratio);
        // Covers the whole device and serves both areas below; the limit to an area is applied
        // when pixels are compared.
        const QImage expected = clipCoverage(path, toDevice, pixels);

        // Asked about all of the device, and about a part cutting through the outline.
        for (const QRect& area :
             {QRect(QPoint(), pixels), QRect(QPoint(130, 20) * ratio, QSize(300, 200) * ratio)}) {
            OutlineCoverage coverage;
            coverage.prepare(path, shape, frame, toDevice, area);
            // One buffer serves every row, so coverageOfRow() has to write zeros as well. At ratio
            // 1 the smaller area ends with row 219, and row 220 must clear what that row left
            // behind.
            std::vector<std::uint8_t> row(static_cast<std::size_t>(pixels.width()));
            for (int y = 0; y < pixels.height(); ++y) {
                coverage.coverageOfRow(y, 0, pixels.width(), row.data());
                const auto* wanted = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                for (int x = 0; x < pixels.width(); ++x) {
                    // Outside the prepared area the answer must be 0, even where the outline
                    // itself covers the pixel.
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

    // The coverage of a picture's rectangle as the engine draws the picture through a scaling
    // transform with antialiasing: an opaque white picture drawn into a clear device shows it as
    // each pixel's alpha (the clip, a rectangle, bounds where the engine rasterises).
    void pictureRectIsTheEnginesCoverage_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QTransform>("toDevice");
        QTest::addColumn<QRect>("clip");
        const QRect device(0, 0, 400, 260);
        QTest::newRow("ratio 2, whole points")
            << QRectF(30, 7, 140, 95) << QTransform::fromScale(2, 2) << device;
        // Half points at ratio 2 still meet the pixel grid: the left edge is at 30.5 × 2 = 61 and
        // the right one at 171 × 2 = 342, so no edge pixel is partly covered.
        QTest::newRow("ratio 2, half points")
            << QRectF(30.5, 7.5, 140.5, 95.5) << QTransform::fromScale(2, 2) << device;
        QTest::newRow("ratio 2, cut by the clip")
            << QRectF(30, 7, 140, 95) << QTransform::fromScale(2, 2) << QRect(75, 31, 190, 120);
        QTest::newRow("scaled down off the grid")
            << QRectF(21.3, 4.7, 187.1, 120.9)
            << QTransform::fromTranslate(3.25, 1.5).scale(0.9137, 0.9137) << device;
        QTest::newRow("scaled up off the grid, cut")
            << QRectF(11.3, 2.2, 87.4, 61.35)
            << QTransform::fromTranslate(-7.5, 3).scale(2.173, 2.173) << QRect(40, 9, 150, 97);
        // Without scaling, the fractions alone cut the edge pixels: the left edge falls on 0.3 +
        // 17.37 = 17.67, which leaves about a third of pixel column 17 covered.
        QTest::newRow("moved off the grid")
            << QRectF(0.3, 0.6, 301.1, 170.7) << QTransform::fromTranslate(17.37, 9.81) << device;
    }
    void pictureRectIsTheEnginesCoverage() {
        QFETCH(QRectF, rect);
        QFETCH(QTransform, toDevice);
        QFETCH(QRect, clip);
        QImage device(400, 260, QImage::Format_ARGB32_Premultiplied);
        device.fill(Qt::transparent);
        // Its size has nothing to do with the rectangle it is stretched to. As every pixel is the
        // same opaque white, the sampling can't alter the alpha, and only the rectangle's coverage
        // shows.
        QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        {
            QPainter painter(&device);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Set before the transform, so the clip is in device pixels, the same units in which
            // PictureRect receives it.
            painter.setClipRect(clip);
            painter.setTransform(toDevice);
            painter.drawImage(rect, picture);
        }
        const PictureRect covered(rect, toDevice, clip);
        QVERIFY(covered.isValid());
        for (int y = 0; y < device.height(); ++y) {
            // Pixels that no span names keep the 0 they start with, so rows and columns outside
            // the rectangle or the clip are checked too.
            std::vector<int> expected(static_cast<std::size_t>(device.width()), 0);
            // Room for three runs of equal coverage, as a row of a rectangle can have: a partly
            // covered left pixel, the middle, and a partly covered right pixel.
            PictureRect::Span spans[3];
            const int count = covered.spansOfRow(y, spans);
            for (int i = 0; i < count; ++i) {
                for (int x = spans[i].x; x < spans[i].x + spans[i].length; ++x) {
                    expected[static_cast<std::size_t>(x)] = spans[i].coverage;
                }
            }
            const auto* row = reinterpret_cast<const QRgb*>(device.constScanLine(y));
            for (int x = 0; x < device.width(); ++x) {
                if (qAlpha(row[x]) != expected[static_cast<std::size_t>(x)]) {
                    QFAIL(qPrintable(QStringLiteral("pixel %1, %2: the engine's %3, worked out %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(qAlpha(row[x]))
                                         .arg(expected[static_cast<std::size_t>(x)])));
                }
            }
        }
    }

    // A picture laid on through the coverage as the painter draws it clipped to the path at an
    // opacity, pixel for pixel: over a device already drawn on, at every alignment of a span on
    // the device's memory, with pixels clear, translucent, opaque, and with colour but no alpha
    // (as drawn text leaves some), which only some of the engine's grouped blends take.
    void drawPictureIsThePaintersDrawImage_data() {
        QTest::addColumn<int>("ratio");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QPoint>("at");
        for (const int ratio : {1, 2}) {
            for (const double opacity : {1.0, 0.6137, 0.05}) {
                for (const QPoint at : {QPoint(40, 3), QPoint(43, 7), QPoint(45, 2)}) {
                    QTest::addRow("ratio %d, opacity %g, at %d", ratio, opacity, at.x())
                        << ratio << opacity << at;
                }
            }
        }
    }
    void drawPictureIsThePaintersDrawImage() {
        QFETCH(int, ratio);
        QFETCH(double, opacity);
        QFETCH(QPoint, at);
        const auto& [shape, frame] = outlines[1];
        const QPainterPath path = shape.path(frame);
        // Measured in points the picture is 620 × 215 at either ratio. Placed at (40, 3) it spans
        // x 40 to 660 and y 3 to 218, while the outline's sides stand at 162.62 and 657.38 and its
        // bottom at 203.62. So the outline cuts the picture at the sides and the bottom, and the
        // picture's own top edge lies inside the outline.
        QImage picture(QSize(620, 215) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        // A fixed start and unsigned arithmetic, which wraps, give the same picture on every run,
        // so a failing pixel can be reproduced.
        std::uint32_t seed = 7;
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                seed = seed * 1664525U + 1013904223U;
                const std::uint32_t kind = (seed >> 28) % 8;
                const auto channel = static_cast<int>((seed >> 8) & 0xff);
                // Of the eight kinds, 0 to 2 have no alpha, 3 and 4 are opaque, and 5 to 7 take
                // the channel's value as alpha.
                const int alpha = kind < 3 ? 0 : kind < 5 ? 255 : channel;
                // Kind 0 bypasses qPremultiply(), which would turn its colour to zero along with
                // the alpha. A channel of 210 is stored as (70, 42, 30) with alpha 0.
                row[x] = kind == 0 ? qRgba(channel / 3, channel / 5, channel / 7, 0)
                                   : qPremultiply(qRgba(channel, 255 - channel, 90, alpha));
            }
        }
        // Both on memory of one alignment: which pixels the engine blends in one group depends
        // on where they lie in memory.
        const auto canvas = [&] {
            const QSize size = QSize(720, 260) * ratio;
            const auto bytes = static_cast<std::size_t>(size.width()) * size.height() * 4;
            // aligned_alloc wants a size that is a multiple of the alignment: 720 × 260 × 4 =
            // 748,800 is 64 × 11,700. A row of 2,880 bytes is a multiple of 64 too, so each row
            // begins on the same alignment; ratio 2 keeps both true. Another canvas size has to
            // preserve this.
            void* memory = std::aligned_alloc(64, bytes);
            // The image works directly on this memory and calls std::free on it when its last copy
            // goes. Writing to it while a copy exists would detach it into memory of other
            // alignment.
            QImage image(static_cast<uchar*>(memory), size.width(), size.height(),
                         static_cast<qsizetype>(size.width()) * 4,
                         QImage::Format_ARGB32_Premultiplied, std::free, memory);
            image.setDevicePixelRatio(ratio);
            // Translucent, so that the result depends on the alpha already in the device as well
            // as on the picture's.
            image.fill(QColor(30, 60, 90, 200));
            return image;
        };
        QImage painters = canvas();
        {
            QPainter painter(&painters);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Path and position are in points here; the painter applies the image's device pixel
            // ratio by itself.
            painter.setClipPath(path);
            painter.setOpacity(opacity);
            painter.drawImage(at, picture);
        }
        QImage ours = canvas();
        {
            QPainter painter(&ours);
            painter.setRenderHint(QPainter::Antialiasing);
            const std::optional<RasterDevice> device = RasterDevice::of(painter);
            QVERIFY(device);
            if (!RasterDevice::paintEngineBlendsWide()) {
                QSKIP("the paint engine blends otherwise on this processor");
            }
            OutlineCoverage coverage;
            // Takes the transform and bounds from the device, so the coverage lies in the pixels
            // that drawPicture() writes. It has to precede boundsWithin() and drawPicture(), which
            // work on the prepared outline.
            coverage.prepare(path, shape, frame, device->transform(), device->bounds());
            // The rectangle is given in points, the pixel size divided by the ratio: 1240 × 430 at
            // ratio 2 becomes 620 × 215 again. Its clip is limited to what both the outline and
            // the painter's clip allow.
            const PictureRect rect(QRectF(at, QSizeF(picture.size()) / ratio), device->transform(),
                                   coverage.boundsWithin(*device) & device->clipBounds());
            // The position is passed in device pixels, so (43, 7) becomes (86, 14) at ratio 2.
            // Only there does the painter draw through a scaling transform, and the rectangle's
            // coverage is handed over for that case; at ratio 1 the picture sits on whole pixels
            // and null is passed.
            coverage.drawPicture(*device, picture, at * ratio, opacity,
                                 ratio > 1 ? &rect : nullptr);
        }
        // Compares the whole canvas, so a pixel changed outside the outline fails as well. Both
        // painters have ended with their scopes by now.
        QCOMPARE(ours, painters);
    }
};

QTEST_MAIN(TestOutlineCoverage)
#include "test_outlinecoverage.moc"
