#include "shell/notchshape.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <vector>

namespace {

struct Element {
    QPainterPath::ElementType type;
    QPointF point;
};

std::vector<Element> elementsOf(const QPainterPath& path) {
    std::vector<Element> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        out.push_back({e.type, QPointF(e.x, e.y)});
    }
    return out;
}

// The expected outline, written the way the path is described: move, line, curve (control,
// control, end), close. Like QPainterPath, it drops a line or curve that goes nowhere.
class Expected {
public:
    Expected& move(double x, double y) { return add(QPainterPath::MoveToElement, x, y); }
    Expected& line(double x, double y) {
        if (last() == QPointF(x, y)) {
            return *this;
        }
        return add(QPainterPath::LineToElement, x, y);
    }
    Expected& curve(QPointF c1, QPointF c2, QPointF end) {
        if (last() == c1 && c1 == c2 && c2 == end) {
            return *this;
        }
        add(QPainterPath::CurveToElement, c1.x(), c1.y());
        add(QPainterPath::CurveToDataElement, c2.x(), c2.y());
        return add(QPainterPath::CurveToDataElement, end.x(), end.y());
    }
    // Closing draws the top edge back to the start.
    Expected& close() { return line(elements.front().point.x(), elements.front().point.y()); }

    std::vector<Element> elements;

private:
    QPointF last() const { return elements.back().point; }
    Expected& add(QPainterPath::ElementType type, double x, double y) {
        elements.push_back({type, QPointF(x, y)});
        return *this;
    }
};

void compare(const QPainterPath& path, const Expected& expected) {
    const std::vector<Element> actual = elementsOf(path);
    QCOMPARE(actual.size(), expected.elements.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        QVERIFY2(actual[i].type == expected.elements[i].type, qPrintable(QString::number(i)));
        QVERIFY2(qFuzzyCompare(actual[i].point.x() + 1, expected.elements[i].point.x() + 1) &&
                     qFuzzyCompare(actual[i].point.y() + 1, expected.elements[i].point.y() + 1),
                 qPrintable(QStringLiteral("element %1: (%2, %3), expected (%4, %5)")
                                .arg(i)
                                .arg(actual[i].point.x())
                                .arg(actual[i].point.y())
                                .arg(expected.elements[i].point.x())
                                .arg(expected.elements[i].point.y())));
    }
}

// The outline with effective radii t and b in `r`, for a shape without a top strip.
Expected outline(const QRectF& r, double t, double b) {
    const double l = r.left();
    const double rt = r.right();
    const double top = r.top();
    const double bot = r.bottom();
    Expected e;
    e.move(l, top)
        .curve({l + 0.62 * t, top}, {l + t, top + 0.38 * t}, {l + t, top + t})
        .line(l + t, bot - b)
        .curve({l + t, bot - 0.38 * b}, {l + t + 0.38 * b, bot}, {l + t + b, bot})
        .line(rt - t - b, bot)
        .curve({rt - t - 0.38 * b, bot}, {rt - t, bot - 0.38 * b}, {rt - t, bot - b})
        .line(rt - t, top + t)
        .curve({rt - t, top + 0.38 * t}, {rt - 0.62 * t, top}, {rt, top});
    return e;
}

} // namespace

class TestNotchShape : public QObject {
    Q_OBJECT

private slots:
    void closedOutlineInPlainRectangle() {
        const QPainterPath path = NotchShape{50, 50, true, 0}.path(QRectF(0, 0, 400, 200));
        Expected e;
        e.move(0, 0)
            .curve({31, 0}, {50, 19}, {50, 50})
            .line(50, 150)
            .curve({50, 181}, {69, 200}, {100, 200})
            .line(300, 200)
            .curve({331, 200}, {350, 181}, {350, 150})
            .line(350, 50)
            .curve({350, 19}, {369, 0}, {400, 0})
            .close();
        compare(path, e);
    }

    void openOutlineWithTopStrip() {
        // The body is 100 × 42: t = min(16, 25, 21) = 16 and b = min(38, 34, 26) = 26, so the
        // straight sides have zero length.
        const QRectF rect(10, 20, 100, 50);
        const QPainterPath path = NotchShape{16, 38, false, 8}.path(rect);
        Expected e;
        e.move(10, 20).line(10, 28);
        const Expected body = outline(QRectF(10, 28, 100, 42), 16, 26);
        e.elements.insert(e.elements.end(), body.elements.begin() + 1, body.elements.end());
        e.line(110, 20);
        compare(path, e);
        QVERIFY(path.elementAt(path.elementCount() - 1).isLineTo());
    }

    void clampsRadii_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("topRadius");
        QTest::addColumn<double>("bottomRadius");
        QTest::addColumn<double>("topExtension");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("b");

        QTest::newRow("both fit") << QRectF(0, 0, 820, 317) << 16.0 << 38.0 << 0.0 << 16.0 << 38.0;
        QTest::newRow("closed notch") << QRectF(5, 0, 185, 32) << 6.0 << 12.0 << 0.0 << 6.0 << 12.0;
        QTest::newRow("small rectangle")
            << QRectF(0, 0, 40, 30) << 16.0 << 38.0 << 0.0 << 10.0 << 10.0;
        QTest::newRow("top limited by height")
            << QRectF(0, 0, 400, 20) << 16.0 << 38.0 << 0.0 << 10.0 << 10.0;
        QTest::newRow("bottom limited by width")
            << QRectF(0, 0, 60, 300) << 10.0 << 38.0 << 0.0 << 10.0 << 20.0;
        QTest::newRow("extension over height")
            << QRectF(0, 0, 100, 30) << 16.0 << 38.0 << 50.0 << 0.0 << 0.0;
        QTest::newRow("empty") << QRectF(0, 0, 0, 0) << 16.0 << 38.0 << 0.0 << 0.0 << 0.0;
    }

    void clampsRadii() {
        QFETCH(QRectF, rect);
        QFETCH(double, topRadius);
        QFETCH(double, bottomRadius);
        QFETCH(double, topExtension);
        QFETCH(double, t);
        QFETCH(double, b);

        const double ext = std::min(topExtension, rect.height());
        const QRectF body(rect.left(), rect.top() + ext, rect.width(), rect.height() - ext);
        Expected e;
        if (ext > 0) {
            e.move(rect.left(), rect.top()).line(body.left(), body.top());
        }
        const Expected rest = outline(body, t, b);
        e.elements.insert(e.elements.end(), rest.elements.begin() + (ext > 0 ? 1 : 0),
                          rest.elements.end());
        if (ext > 0) {
            e.line(rect.right(), rect.top());
        }
        e.close();
        compare(NotchShape{topRadius, bottomRadius, true, topExtension}.path(rect), e);
    }

    void extensionTallerThanRectangleStaysInside() {
        const QRectF rect(0, 0, 100, 30);
        const QPainterPath path = NotchShape{16, 38, false, 50}.path(rect);
        QVERIFY(rect.contains(path.boundingRect()));
        QCOMPARE(path.elementAt(1).y, 30.0);
    }

    void closedShapeCoversItsBody() {
        const QPainterPath path = NotchShape{16, 38, true, 0}.path(QRectF(0, 0, 820, 317));
        QVERIFY(path.contains(QPointF(410, 300)));
        QVERIFY(path.contains(QPointF(20, 100)));
        // Outside the flare, beside the body, and in the cut-off bottom corners.
        QVERIFY(!path.contains(QPointF(5, 100)));
        QVERIFY(!path.contains(QPointF(18, 315)));
    }

    // What a fill of the outline covers in full holds every point said to be well inside, at one
    // and two pixels a point, off whole points and with radii clamped; and that is nearly all
    // of the body where the corners leave room.
    void wellInsideIsCoveredInFull_data() {
        QTest::addColumn<NotchShape>("shape");
        QTest::addColumn<QRectF>("rect");
        // Of the rectangle, at least.
        QTest::addColumn<double>("share");
        QTest::newRow("open") << NotchShape{16, 38, true, 0} << QRectF(60, 0, 820, 317) << 0.9;
        QTest::newRow("moving") << NotchShape{11.37, 27.9, true, 6} << QRectF(61, -6, 612.4, 201.7)
                                << 0.9;
        QTest::newRow("clamped") << NotchShape{16, 38, true, 6} << QRectF(3.5, 2.25, 60.3, 30.8)
                                 << 0.3;
        QTest::newRow("closed") << NotchShape{6, 12, true, 6} << QRectF(380, -6, 180, 43) << 0.8;
    }
    void wellInsideIsCoveredInFull() {
        QFETCH(NotchShape, shape);
        QFETCH(QRectF, rect);
        QFETCH(double, share);
        const QRegion inside = shape.wellInside(rect);
        QVERIFY(rect.contains(inside.boundingRect()));
        for (const int dpr : {1, 2}) {
            QImage coverage(960 * dpr, 330 * dpr, QImage::Format_ARGB32_Premultiplied);
            coverage.setDevicePixelRatio(dpr);
            coverage.fill(Qt::transparent);
            {
                QPainter painter(&coverage);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.fillPath(shape.path(rect), Qt::black);
            }
            qint64 points = 0;
            for (const QRect& part : inside) {
                points += qint64{part.width()} * part.height();
                const QRect pixels(part.topLeft() * dpr, part.size() * dpr);
                for (int y = std::max(0, pixels.top()); y <= pixels.bottom(); ++y) {
                    for (int x = pixels.left(); x <= pixels.right(); ++x) {
                        QVERIFY2(qAlpha(coverage.pixel(x, y)) == 255,
                                 qPrintable(QStringLiteral("%1,%2 at %3x").arg(x).arg(y).arg(dpr)));
                    }
                }
            }
            QCOMPARE_GT(static_cast<double>(points), share * rect.width() * rect.height());
        }
    }
};

QTEST_GUILESS_MAIN(TestNotchShape)
#include "test_notchshape.moc"
