#include "shell/bubbleshadow.h"
#include "shell/glassbody.h"
#include "shell/glowmask.h"
#include "shell/imageblur.h"
#include "shell/outlinewarp.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPicture>
#include <QTest>

#include <algorithm>

namespace {

// The program's own glow colours.
constexpr const auto& siri = Theme::siri;

// A frame of 400 × 200 points hung 50 points from the image's left and top edges.
constexpr QPointF origin(50, 50);
constexpr QSizeF frame(400, 200);

QImage canvas(double dpr) {
    QImage image(static_cast<int>(500 * dpr), static_cast<int>(300 * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

QColor at(const QImage& image, QPointF logical) {
    const double dpr = image.devicePixelRatio();
    return QColor::fromRgba(qUnpremultiply(
        image.pixel(static_cast<int>(logical.x() * dpr), static_cast<int>(logical.y() * dpr))));
}

// The middle of the cubic of a bottom-left corner of radius b whose sharp point is `corner`.
QPointF bottomLeftCornerMiddle(QPointF corner, double b) {
    const QPointF p0 = corner + QPointF(0, -b);
    const QPointF c1 = corner + QPointF(0, -0.38 * b);
    const QPointF c2 = corner + QPointF(0.38 * b, 0);
    const QPointF p3 = corner + QPointF(b, 0);
    return (p0 + 3 * c1 + 3 * c2 + p3) / 8;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestGlass : public QObject {
    Q_OBJECT

private slots:
    void blurSpreadsAndKeepsTotal() {
        QImage image(101, 101, QImage::Format_Alpha8);
        image.fill(0);
        for (int y = 40; y <= 60; ++y) {
            std::fill_n(image.scanLine(y) + 40, 21, 200);
        }
        qint64 before = 0;
        for (int y = 0; y < 101; ++y) {
            for (int x = 0; x < 101; ++x) {
                before += image.constScanLine(y)[x];
            }
        }
        blurImage(image, 6);
        qint64 after = 0;
        for (int y = 0; y < 101; ++y) {
            for (int x = 0; x < 101; ++x) {
                after += image.constScanLine(y)[x];
            }
        }
        QCOMPARE_LT(std::abs(after - before), before / 50);
        // Softened in the middle, reaching about two sigmas beyond the edge, symmetric.
        QCOMPARE_LT(image.constScanLine(50)[50], 200);
        QCOMPARE_GT(image.constScanLine(50)[30], 0);
        QCOMPARE(image.constScanLine(50)[5], 0);
        QCOMPARE(image.constScanLine(50)[30], image.constScanLine(50)[70]);
        QCOMPARE(image.constScanLine(30)[50], image.constScanLine(50)[30]);
    }

    // Clear rows and columns are skipped: a blob blurs the same, to the bit, below a hundred clear
    // rows and right of a hundred clear columns as at the top left of a picture, and the rows and
    // columns it reaches into are filled just as its own.
    void blurOfABlobIsTheSameAmidClearRowsAndColumns_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("alpha") << static_cast<int>(QImage::Format_Alpha8);
        QTest::newRow("premultiplied") << static_cast<int>(QImage::Format_ARGB32_Premultiplied);
    }

    void blurOfABlobIsTheSameAmidClearRowsAndColumns() {
        QFETCH(int, format);
        const auto blurred = [format](int clearRows, int clearColumns) {
            // Clear on every side, the far ones too.
            QImage image(120 + 2 * clearColumns, 60 + 2 * clearRows,
                         static_cast<QImage::Format>(format));
            image.fill(0);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(30, 140, 250, 220));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(clearColumns + 30, clearRows + 22, 50, 9));
            painter.end();
            blurImage(image, 3.5);
            return image.copy(clearColumns, clearRows, 120, 60);
        };
        const QImage corner = blurred(0, 0);
        QCOMPARE(blurred(100, 0), corner);
        QCOMPARE(blurred(0, 100), corner);
        QCOMPARE(blurred(100, 100), corner);
        // The blur reached rows and columns that were clear, on every side of the blob.
        QVERIFY(corner.pixelColor(55, 16).alpha() > 0);
        QVERIFY(corner.pixelColor(55, 37).alpha() > 0);
        QVERIFY(corner.pixelColor(25, 26).alpha() > 0);
        QVERIFY(corner.pixelColor(85, 26).alpha() > 0);
    }

    void glowFollowsTheOutlineWithTurningColours_data() {
        QTest::addColumn<double>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    void glowFollowsTheOutlineWithTurningColours() {
        QFETCH(double, dpr);
        GlowMask mask;
        mask.prepare({frame, 16, 38, dpr});
        QVERIFY(!mask.isEmpty());

        QImage image = canvas(dpr);
        {
            QPainter painter(&image);
            mask.paint(painter, origin, siri, 0, 1);
        }
        // The core line on the right side (the body is inset by the 16-point flare), at the
        // height of the centre: angle 0, the first colour, fully lit.
        const QPointF right(origin.x() + frame.width() - 16, origin.y() + frame.height() / 2);
        const QColor c = at(image, right);
        QVERIFY2(near(c, siri[0], 12), qPrintable(c.name()));
        QCOMPARE_GT(c.alpha(), 200);
        // The bottom centre is a quarter turn clockwise: between the second and third colours.
        const QColor bottom = at(image, origin + QPointF(frame.width() / 2, frame.height()));
        const QColor mid = QColor::fromRgbF((siri[1].redF() + siri[2].redF()) / 2,
                                            (siri[1].greenF() + siri[2].greenF()) / 2,
                                            (siri[1].blueF() + siri[2].blueF()) / 2);
        QVERIFY2(near(bottom, mid, 12), qPrintable(bottom.name()));

        // No top line: the middle of the top edge stays dark, and the haze fades out far from
        // the outline and above the spread box.
        QCOMPARE(at(image, origin + QPointF(frame.width() / 2, 1)).alpha(), 0);
        QCOMPARE(at(image, origin + QPointF(frame.width() / 2, frame.height() / 2)).alpha(), 0);
        QCOMPARE_GT(at(image, right + QPointF(20, 0)).alpha(), 0);

        // A quarter turn later the right side shows what the bottom showed.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            mask.paint(painter, origin, siri, -90, 1);
        }
        QVERIFY2(near(at(image, right), mid, 12), qPrintable(at(image, right).name()));
    }

    // A frame that only turns the gradient repaints the glow's region: it must hold every pixel
    // the glow paints, wherever the frame sits, and leave the bubble's middle out.
    void glowRegionHoldsEveryPaintedPixel_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QPointF>("frameOrigin");
        QTest::newRow("whole points") << 1.0 << QPointF(50, 50);
        QTest::newRow("fractional") << 1.0 << QPointF(50.5, 49.25);
        QTest::newRow("fractional, dpr 2") << 2.0 << QPointF(50.75, 50.5);
    }

    void glowRegionHoldsEveryPaintedPixel() {
        QFETCH(double, dpr);
        QFETCH(QPointF, frameOrigin);
        GlowMask mask;
        mask.prepare({frame, 12, 24, dpr});
        QImage image = canvas(dpr);
        {
            QPainter painter(&image);
            mask.paint(painter, frameOrigin, siri, 90, 1);
        }
        const QRegion region = mask.region(frameOrigin);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QPoint point(static_cast<int>(x / dpr), static_cast<int>(y / dpr));
                if (qAlpha(line[x]) > 0 && !region.contains(point)) {
                    ++outside;
                }
            }
        }
        QCOMPARE(outside, 0);
        QVERIFY(
            !region.contains((frameOrigin + QPointF(frame.width(), frame.height()) / 2).toPoint()));
    }

    // A frame that turns the line alone, the hazes painted at the angle they already show,
    // changes pixels only within the line's region; one that turns the hazes too changes more.
    void glowLineRegionHoldsEveryChangedPixel_data() { glowRegionHoldsEveryPaintedPixel_data(); }

    void glowLineRegionHoldsEveryChangedPixel() {
        QFETCH(double, dpr);
        QFETCH(QPointF, frameOrigin);
        GlowMask mask;
        mask.prepare({frame, 12, 24, dpr});
        const auto painted = [&](double lineAngle, double hazeAngle) {
            QImage image = canvas(dpr);
            QPainter painter(&image);
            mask.paint(painter, frameOrigin, siri, lineAngle, 1, {}, hazeAngle);
            return image;
        };
        const QImage before = painted(90, 90);
        const QRegion line = mask.lineRegion(frameOrigin);
        const auto changedOutside = [&](const QImage& after) {
            int outside = 0;
            int changed = 0;
            for (int y = 0; y < after.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
                for (int x = 0; x < after.width(); ++x) {
                    if (a[x] != b[x]) {
                        ++changed;
                        const QPoint point(static_cast<int>(x / dpr), static_cast<int>(y / dpr));
                        outside += line.contains(point) ? 0 : 1;
                    }
                }
            }
            return std::pair(changed, outside);
        };
        const auto [lineChanged, lineOutside] = changedOutside(painted(120, 90));
        QCOMPARE_GT(lineChanged, 0);
        QCOMPARE(lineOutside, 0);
        QCOMPARE_GT(changedOutside(painted(120, 120)).second, 0);
        // The line's region is the part of the whole around the line, a small part of it.
        const QRegion whole = mask.region(frameOrigin);
        QVERIFY((line - whole).isEmpty());
        const auto area = [](const QRegion& region) {
            qint64 sum = 0;
            for (const QRect& rect : region) {
                sum += static_cast<qint64>(rect.width()) * rect.height();
            }
            return sum;
        };
        QCOMPARE_LT(area(line) * 3, area(whole));
    }

    void glowIsPreparedOncePerKey() {
        GlowMask mask;
        mask.prepare({frame, 16, 38, 1});
        const std::size_t pixels = mask.pixelCount();
        mask.prepare({frame, 16, 38, 1});
        QCOMPARE(mask.pixelCount(), pixels);
        mask.prepare({QSizeF(185, 32), 6, 12, 1});
        QCOMPARE_LT(mask.pixelCount(), pixels);
        mask.prepare({QSizeF(0, 0), 6, 12, 1});
        QVERIFY(mask.isEmpty());
    }

    void glowOpacityScales() {
        GlowMask mask;
        mask.prepare({frame, 16, 38, 1});
        QImage image = canvas(1);
        {
            QPainter painter(&image);
            mask.paint(painter, origin, siri, 0, 0.5);
        }
        const QPointF right(origin.x() + frame.width() - 16, origin.y() + frame.height() / 2);
        QVERIFY(std::abs(at(image, right).alpha() - 128) <= 3);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            mask.paint(painter, origin, siri, 0, 0);
        }
        QCOMPARE(at(image, right).alpha(), 0);
    }

    // A picture bent from one outline onto another puts the outline's landmarks (flare ends,
    // corner curves, straight stretches) exactly where the new outline has them, and leaves
    // the margin's size alone.
    void warpMapsOutlineOntoOutline_data() {
        QTest::addColumn<QSizeF>("toFrame");
        QTest::addColumn<double>("toTop");
        QTest::addColumn<double>("toBottom");
        QTest::newRow("mid-opening") << QSizeF(300, 120) << 10.0 << 24.0;
        QTest::newRow("nearly closed") << QSizeF(190, 40) << 6.5 << 13.0;
        QTest::newRow("overshoot") << QSizeF(430, 215) << 16.5 << 39.0;
        // Radii larger than the frame allows are clamped as the outline clamps them.
        QTest::newRow("clamped") << QSizeF(60, 30) << 16.0 << 38.0;
    }

    void warpMapsOutlineOntoOutline() {
        QFETCH(QSizeF, toFrame);
        QFETCH(double, toTop);
        QFETCH(double, toBottom);
        constexpr double margin = 40;
        const OutlineWarp warp({frame, 16, 38}, {toFrame, toTop, toBottom}, margin);
        QVERIFY(!warp.isIdentity());
        const auto [t, b] = NotchShape{toTop, toBottom, false, 0}.radiiIn(toFrame);
        const auto close = [](QPointF a, QPointF e) { return QLineF(a, e).length() < 1e-9; };

        QVERIFY(close(warp.map({0, 0}), {0, 0}));
        QVERIFY(close(warp.map({margin, margin}), {margin, margin}));
        QVERIFY(close(warp.map({400 + 2 * margin, 200 + 2 * margin}),
                      {toFrame.width() + 2 * margin, toFrame.height() + 2 * margin}));
        // End of the left flare, start of the bottom-left corner.
        QVERIFY(close(warp.map({margin + 16, margin + 16}), {margin + t, margin + t}));
        QVERIFY(close(warp.map({margin + 16, margin + 200 - 38}),
                      {margin + t, margin + toFrame.height() - b}));
        // The bottom-left corner's curve lands on the new curve.
        const QPointF from = bottomLeftCornerMiddle({margin + 16, margin + 200}, 38);
        const QPointF to = bottomLeftCornerMiddle({margin + t, margin + toFrame.height()}, b);
        QVERIFY2(close(warp.map(from), to),
                 qPrintable(QStringLiteral("%1,%2").arg(warp.map(from).x()).arg(to.x())));
        // The bottom edge's middle stays in the middle.
        QVERIFY(close(warp.map({margin + 200, margin + 200}),
                      {margin + toFrame.width() / 2, margin + toFrame.height()}));

        QVERIFY(OutlineWarp({frame, 16, 38}, {frame, 16, 38}, margin).isIdentity());
        QVERIFY(close(OutlineWarp().map({12.5, -3}), {12.5, -3}));
    }

    // The shadow of the open outline bent onto another is what preparing the other would give.
    void warpedShadowMatchesPrepared_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QSizeF>("toFrame");
        QTest::addColumn<double>("toTop");
        QTest::addColumn<double>("toBottom");
        // Levels of alpha, out of the shadow's full 141. Smaller corners are the open corners
        // scaled down, blur and all, so their shadow is a little crisper than a fresh one.
        QTest::addColumn<int>("tolerance");
        QTest::newRow("1x mid-opening") << 1.0 << QSizeF(610, 190) << 12.0 << 28.0 << 24;
        QTest::newRow("2x mid-opening") << 2.0 << QSizeF(610, 190) << 12.0 << 28.0 << 24;
        QTest::newRow("1x overshoot") << 1.0 << QSizeF(840, 330) << 16.5 << 39.0 << 8;
        QTest::newRow("2x taller") << 2.0 << QSizeF(820, 437) << 16.0 << 38.0 << 8;
    }

    void warpedShadowMatchesPrepared() {
        QFETCH(double, dpr);
        QFETCH(QSizeF, toFrame);
        QFETCH(double, toTop);
        QFETCH(double, toBottom);
        QFETCH(int, tolerance);
        BubbleShadow borrowed;
        borrowed.prepare({QSizeF(820, 317), 16, 38, dpr});
        BubbleShadow own;
        own.prepare({toFrame, toTop, toBottom, dpr});

        const auto blank = [dpr] {
            QImage image(static_cast<int>(1100 * dpr), static_cast<int>(650 * dpr),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            return image;
        };
        const QPointF corner(100, 50);
        QImage warped = blank();
        QImage direct = blank();
        {
            QPainter painter(&warped);
            borrowed.paint(painter, corner, 0.55, borrowed.warpOnto({toFrame, toTop, toBottom}));
        }
        {
            QPainter painter(&direct);
            own.paint(painter, corner, 0.55);
        }
        int worst = 0;
        QPoint where;
        for (int y = 0; y < warped.height(); y += 3) {
            for (int x = 0; x < warped.width(); x += 3) {
                const int difference =
                    std::abs(qAlpha(warped.pixel(x, y)) - qAlpha(direct.pixel(x, y)));
                if (difference > worst) {
                    worst = difference;
                    where = QPoint(x, y);
                }
            }
        }
        QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("%1 at %2,%3")
                                                    .arg(worst)
                                                    .arg(where.x() / dpr)
                                                    .arg(where.y() / dpr)));
        QCOMPARE_GT(at(warped, corner + QPointF(toFrame.width() / 2, toFrame.height() / 2)).alpha(),
                    130);
    }

    // The glow and the shadow lay their pixels straight onto a premultiplied ARGB image; any other
    // image is drawn on by the painter. Both give the same picture, over a backdrop, at rest
    // and bent, at both densities (a channel off by one is rounding). The backdrop may be left
    // clear in stripes, as a translucent window is cleared before it is painted.
    void laidOnPixelsAsThePainterDraws_data() {
        QTest::addColumn<bool>("glow");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QSizeF>("onto");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("clearStripes");
        // The radii kept as they are, not scaled with the height.
        QTest::addColumn<bool>("sameRadii");
        for (const bool glow : {true, false}) {
            const char* what = glow ? "glow" : "shadow";
            for (const double dpr : {1.0, 2.0}) {
                QTest::addRow("%s %gx at rest", what, dpr)
                    << glow << dpr << frame << 1.0 << false << false;
                QTest::addRow("%s %gx bent smaller", what, dpr)
                    << glow << dpr << QSizeF(290, 130) << 0.7 << false << false;
                QTest::addRow("%s %gx bent larger", what, dpr)
                    << glow << dpr << QSizeF(415, 212) << 0.4 << false << false;
                // As a screen change bends it: taller or shorter, as wide.
                QTest::addRow("%s %gx bent taller", what, dpr)
                    << glow << dpr << QSizeF(400, 231) << 1.0 << false << true;
                QTest::addRow("%s %gx over clear stripes", what, dpr)
                    << glow << dpr << QSizeF(415, 212) << 0.8 << true << false;
            }
        }
    }

    void laidOnPixelsAsThePainterDraws() {
        QFETCH(bool, glow);
        QFETCH(double, dpr);
        QFETCH(QSizeF, onto);
        QFETCH(double, opacity);
        QFETCH(bool, clearStripes);
        QFETCH(bool, sameRadii);
        const double radiiScale = sameRadii ? 1 : onto.height() / frame.height();
        const OutlineWarp::Outline outline{onto, 16 * radiiScale, 38 * radiiScale};
        GlowMask mask;
        mask.prepare({frame, 16, 38, dpr});
        BubbleShadow shadow;
        shadow.prepare({frame, 16, 38, dpr});
        const auto drawn = [&](QImage::Format format, bool withPicture = true) {
            QImage image(static_cast<int>(500 * dpr), static_cast<int>(320 * dpr), format);
            image.setDevicePixelRatio(dpr);
            QPainter painter(&image);
            QLinearGradient backdrop(0, 0, 500, 320);
            backdrop.setColorAt(0, QColor(58, 74, 102));
            backdrop.setColorAt(1, QColor(120, 96, 128, 160));
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRectF(0, 0, 500, 320), backdrop);
            if (clearStripes) {
                // Stripes of uneven widths, so that runs of pixels are clear in whole or in part.
                for (int x = 0; x < 500; x += 13) {
                    painter.fillRect(QRectF(x, 0, 1 + (x % 7), 320), Qt::transparent);
                }
            }
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            if (withPicture && glow) {
                mask.paint(painter, origin, siri, 117, opacity, mask.warpOnto(outline));
            } else if (withPicture) {
                shadow.paint(painter, origin, opacity * 0.55, shadow.warpOnto(outline));
            }
            painter.end();
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        const QImage direct = drawn(QImage::Format_ARGB32_Premultiplied);
        const QImage painted = drawn(QImage::Format_RGBA8888_Premultiplied);
        const QImage backdrop = drawn(QImage::Format_ARGB32_Premultiplied, false);
        int worst = 0;
        QPoint where;
        int changed = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb a = direct.pixel(x, y);
                const QRgb b = painted.pixel(x, y);
                const int difference =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                if (difference > worst) {
                    worst = difference;
                    where = QPoint(x, y);
                }
                changed += a != backdrop.pixel(x, y) ? 1 : 0;
            }
        }
        // A good part of the picture was drawn at all.
        QCOMPARE_GT(changed, direct.width() * direct.height() / 10);
        QVERIFY2(
            worst <= 1,
            qPrintable(QStringLiteral("%1 at %2,%3").arg(worst).arg(where.x()).arg(where.y())));
    }

    // Bent onto a smaller outline, the glow's sharp line runs along the new outline.
    void warpedGlowFollowsTheNewOutline_data() {
        QTest::addColumn<double>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    void warpedGlowFollowsTheNewOutline() {
        QFETCH(double, dpr);
        GlowMask mask;
        mask.prepare({frame, 16, 38, dpr});
        const QSizeF small(300, 120);
        QImage image = canvas(dpr);
        {
            QPainter painter(&image);
            mask.paint(painter, origin, siri, 0, 1, mask.warpOnto({small, 10, 24}));
        }
        // The right side (inset by the 10-point flare) at mid-height, and the bottom centre.
        QCOMPARE_GT(at(image, origin + QPointF(small.width() - 10, small.height() / 2)).alpha(),
                    200);
        QCOMPARE_GT(at(image, origin + QPointF(small.width() / 2, small.height() - 0.25)).alpha(),
                    200);
        // Where the unbent glow's right side would be there is only faint haze, if anything.
        QCOMPARE_LT(at(image, origin + QPointF(frame.width() - 16, small.height() / 2)).alpha(),
                    40);
        // The inside stays dark.
        QCOMPARE(at(image, origin + QPointF(small.width() / 2, small.height() / 2)).alpha(), 0);
    }

    void glassBodyFillAndRim_data() {
        QTest::addColumn<double>("openness");
        QTest::addColumn<int>("fillAlpha");
        QTest::addColumn<bool>("rim");
        QTest::newRow("closed") << 0.0 << 255 << false;
        QTest::newRow("open") << 1.0 << 214 << true;
    }

    void glassBodyFillAndRim() {
        QFETCH(double, openness);
        QFETCH(int, fillAlpha);
        QFETCH(bool, rim);
        QImage image = canvas(1);
        {
            QPainter painter(&image);
            GlassBody{{16, 38, true, 0}, openness}.paint(painter, QRectF(origin, frame));
        }
        const QColor inside = at(image, origin + QPointF(200, 100));
        QVERIFY(std::abs(inside.alpha() - fillAlpha) <= 1);
        QVERIFY(near(inside, QColor(5, 5, 6), 1));
        // The body reaches 6 points above the frame.
        QCOMPARE_GT(at(image, origin + QPointF(200, -5)).alpha(), 0);
        QCOMPARE(at(image, origin + QPointF(200, -8)).alpha(), 0);
        // The rim lightens the bottom edge only while open.
        const QColor edge = at(image, origin + QPointF(200, frame.height() - 0.5));
        QCOMPARE(edge.red() > 8, rim);
    }

    // Laid straight onto the pixels (the middle of the body by the colour, its edge by the
    // painter's coverage) the body is what the painter's own fill and stroke make of it, to the
    // bit: over a backdrop, at ratios 1 and 2, at any openness and off whole points, within a clip.
    void glassBodyOnThePixelsIsThePaintersOwn_data() {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("openness");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<bool>("clipped");
        const QRectF open(50, 20, 400, 200);
        const QRectF moving(61, 12, 312.37, 147.61);
        const QRectF closed(160, 0, 180, 37);
        for (const double dpr : {1.0, 2.0}) {
            const QByteArray ratio = dpr == 1 ? "1x" : "2x";
            QTest::newRow("open, " + ratio) << dpr << 1.0 << open << 16.0 << 38.0 << false;
            QTest::newRow("opening, " + ratio) << dpr << 0.37 << moving << 11.3 << 27.9 << false;
            QTest::newRow("opening, clipped, " + ratio)
                << dpr << 0.63 << moving << 13.7 << 31.2 << true;
            QTest::newRow("closed, " + ratio) << dpr << 0.0 << closed << 6.0 << 12.0 << false;
        }
    }

    void glassBodyOnThePixelsIsThePaintersOwn() {
        QFETCH(double, dpr);
        QFETCH(double, openness);
        QFETCH(QRectF, frame);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(bool, clipped);
        const GlassBody glass{{top, bottom, true, 0}, openness};
        const auto backdrop = [dpr] {
            QImage image = canvas(dpr);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, 500, 300);
            gradient.setColorAt(0, QColor(0, 0, 0, 0));
            gradient.setColorAt(0.5, QColor(0, 0, 0, 140));
            gradient.setColorAt(1, QColor(80, 40, 120, 255));
            painter.fillRect(QRectF(0, 0, 500, 300), gradient);
            return image;
        };
        const QRegion clip = QRegion(0, 0, 500, 90) + QRegion(0, 90, 230, 210);
        QImage direct = backdrop();
        {
            QPainter painter(&direct);
            if (clipped) {
                painter.setClipRegion(clip);
            }
            glass.paint(painter, frame);
        }
        // Recorded, the body is drawn by the painter's own fill and stroke.
        QPicture picture;
        {
            QPainter recording(&picture);
            glass.paint(recording, frame);
        }
        QImage painted = backdrop();
        {
            QPainter painter(&painted);
            if (clipped) {
                painter.setClipRegion(clip);
            }
            picture.play(&painter);
        }
        QVERIFY(direct != backdrop());
        QCOMPARE(direct, painted);
    }

    void shadowHangsBelowTheBubble() {
        BubbleShadow shadow;
        shadow.prepare({QSizeF(400, 100), 16, 38, 1});
        QImage image = canvas(1);
        {
            QPainter painter(&image);
            shadow.paint(painter, origin, 0.55);
        }
        const int below = at(image, origin + QPointF(200, 100 + 14)).alpha();
        const int above = at(image, origin + QPointF(200, -14)).alpha();
        QCOMPARE_GT(below, above);
        QCOMPARE_LE(at(image, origin + QPointF(200, 60)).alpha(), 141);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            shadow.paint(painter, origin, 0);
        }
        QCOMPARE(at(image, origin + QPointF(200, 60)).alpha(), 0);
    }
};

QTEST_MAIN(TestGlass)
#include "test_glass.moc"
