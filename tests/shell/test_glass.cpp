#include "shell/bubbleshadow.h"
#include "shell/glassbody.h"
#include "shell/glowmask.h"
#include "shell/imageblur.h"

#include <QPainter>
#include <QTest>

#include <array>

namespace {

const std::array<QColor, 7> siri{{
    {188, 130, 243},
    {245, 185, 234},
    {141, 159, 255},
    {255, 103, 120},
    {255, 186, 113},
    {198, 134, 255},
    {188, 130, 243},
}};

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
