#include "ui/bandedfill.h"
#include "ui/solidbox.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QWidget>

#include <functional>

namespace {

// The ground the pictures are drawn over: translucent, so that a blend shows in every channel.
const QColor ground(20, 90, 160, 120);

using Fill = std::function<void(QPainter&, const QPainterPath&, const QBrush&)>;

// `path` filled by `fill` into a picture of `ratio` over a translucent ground, the painter moved
// off the pixel grid and, with `clip`, clipped to a rectangle that cuts the shape.
QImage filled(const Fill& fill, const QPainterPath& path, const QBrush& brush, double ratio,
              bool clip) {
    QImage image((QSizeF(340, 120) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(10.3, 4.6);
    if (clip) {
        painter.setClipRect(QRectF(40.5, 7.25, 180, 61.3));
    }
    fill(painter, path, brush);
    return image;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// `child` (taken over) at `geometry` in a parent of `size`, the parent and its children drawn
// into a picture of `ratio` over the ground, where `region` asks (all of the parent if empty).
QImage drawnIn(QWidget* child, const QSize& size, const QRect& geometry, double ratio,
               const QRegion& region = {}) {
    QWidget parent;
    parent.resize(size);
    child->setParent(&parent);
    child->setGeometry(geometry);
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    parent.render(&image, QPoint(), region, QWidget::DrawChildren);
    return image;
}

// A rounded shape filled in its paint event, whole or in bands.
class FilledShape : public QWidget {
public:
    explicit FilledShape(bool banded) : m_banded(banded) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = roundedRect(QRectF(rect()).adjusted(0.5, 0.25, -0.5, 0), 9);
        const QColor colour(40, 40, 50, 190);
        if (m_banded) {
            fillPathInBands(painter, shape, colour);
        } else {
            painter.fillPath(shape, colour);
        }
    }

private:
    bool m_banded;
};

} // namespace

class TestBandedFill : public QObject {
    Q_OBJECT

private slots:
    // Every pixel as one fillPath() gives it, at whole and fractional ratios, for the controls'
    // shapes, a translucent colour or a gradient, with or without a clip of the painter's own.
    void fillsAsThePainterDoes_data() {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<QBrush>("brush");
        QTest::addColumn<bool>("clip");
        QTest::addColumn<double>("ratio");
        QLinearGradient gradient(0, 0, 0, 80);
        gradient.setColorAt(0, QColor(255, 255, 255, 56));
        gradient.setColorAt(1, QColor(200, 30, 10, 230));
        const QPainterPath field = roundedRect(QRectF(0, 0, 300, 36), 8);
        const QPainterPath pill = roundedRect(QRectF(2.5, 40, 260, 28), 14);
        QPainterPath ellipse;
        ellipse.addEllipse(QRectF(20, 1, 90, 95));
        for (const double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
            const QByteArray at = "@" + QByteArray::number(ratio);
            QTest::newRow("field " + at)
                << field << QBrush(QColor(40, 40, 50, 190)) << false << ratio;
            QTest::newRow("pill, clipped " + at)
                << pill << QBrush(QColor(226, 183, 20)) << true << ratio;
            QTest::newRow("ellipse, gradient " + at)
                << ellipse << QBrush(gradient) << false << ratio;
            QTest::newRow("ellipse, gradient, clipped " + at)
                << ellipse << QBrush(gradient) << true << ratio;
        }
    }
    void fillsAsThePainterDoes() {
        QFETCH(QPainterPath, path);
        QFETCH(QBrush, brush);
        QFETCH(bool, clip);
        QFETCH(double, ratio);
        const QImage whole = filled([](QPainter& painter, const QPainterPath& shape,
                                       const QBrush& paint) { painter.fillPath(shape, paint); },
                                    path, brush, ratio, clip);
        const QImage banded = filled(&fillPathInBands, path, brush, ratio, clip);
        QVERIFY(whole != filled([](QPainter&, const QPainterPath&, const QBrush&) {}, path, brush,
                                ratio, clip));
        QCOMPARE(banded, whole);
    }

    // Repainted in part, as a paint event's region asks (a caret's few rows, a taller strip),
    // the shape's pixels there are the whole fill's.
    void fillsAsThePainterDoesWherePartRepaints_data() {
        QTest::addColumn<QRect>("region");
        QTest::addColumn<double>("ratio");
        for (const double ratio : {1.0, 1.5, 2.0}) {
            const QByteArray at = "@" + QByteArray::number(ratio);
            QTest::newRow("a few rows " + at) << QRect(30, 41, 80, 5) << ratio;
            QTest::newRow("a strip " + at) << QRect(0, 3, 300, 71) << ratio;
        }
    }
    void fillsAsThePainterDoesWherePartRepaints() {
        QFETCH(QRect, region);
        QFETCH(double, ratio);
        const auto drawn = [&](bool banded) {
            return drawnIn(new FilledShape(banded), QSize(320, 120), QRect(7, 5, 290, 96), ratio,
                           QRegion(region));
        };
        QCOMPARE(drawn(true), drawn(false));
    }

    // A solid box draws what a widget filling its background with the colour draws, a divider
    // a point wide and tall or a box, at whole and fractional ratios.
    void solidBoxDrawsAsAFilledBackground_data() {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<double>("ratio");
        for (const double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
            const QByteArray at = "@" + QByteArray::number(ratio);
            QTest::newRow("divider " + at) << QRect(7, 3, 1, 150) << ratio;
            QTest::newRow("box " + at) << QRect(5, 9, 37, 53) << ratio;
        }
    }
    void solidBoxDrawsAsAFilledBackground() {
        QFETCH(QRect, geometry);
        QFETCH(double, ratio);
        const QColor colour(226, 183, 20, 51);
        const auto drawn = [&](QWidget* box) {
            return drawnIn(box, QSize(60, 170), geometry, ratio);
        };
        auto* filled = new QWidget;
        filled->setAutoFillBackground(true);
        QPalette palette = filled->palette();
        palette.setColor(QPalette::Window, colour);
        filled->setPalette(palette);
        const QImage expected = drawn(filled);
        QCOMPARE(drawn(new SolidBox(colour)), expected);
    }

    // The painter is left as it was: its transform, and its clip, or none.
    void leavesThePainterAsItWas() {
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        QPainter painter(&image);
        painter.translate(3, 4);
        const QTransform world = painter.worldTransform();
        fillPathInBands(painter, roundedRect(QRectF(0, 0, 80, 40), 8), QColor(Qt::red));
        QCOMPARE(painter.worldTransform(), world);
        QVERIFY(!painter.hasClipping());
        painter.setClipRect(QRect(0, 0, 50, 30));
        const QRegion clip = painter.clipRegion();
        fillPathInBands(painter, roundedRect(QRectF(0, 0, 80, 40), 8), QColor(Qt::red));
        QVERIFY(painter.hasClipping());
        QCOMPARE(painter.clipRegion(), clip);
    }
};

QTEST_MAIN(TestBandedFill)
#include "tst_bandedfill.moc"
