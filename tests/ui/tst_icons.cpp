#include "ui/icons.h"

#include <QApplication>
#include <QTest>

namespace {

// Fraction of the pixels that carry any colour, and whether every such pixel has the tint's hue.
struct Coverage {
    double fraction = 0;
    bool tinted = true;
};

Coverage coverage(const QPixmap& pixmap, const QColor& tint) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    Coverage result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            ++covered;
            if (pixel.alpha() > 128 && (std::abs(pixel.red() - tint.red()) > 8 ||
                                        std::abs(pixel.green() - tint.green()) > 8 ||
                                        std::abs(pixel.blue() - tint.blue()) > 8)) {
                result.tinted = false;
            }
        }
    }
    result.fraction = double(covered) / (image.width() * image.height());
    return result;
}

} // namespace

class IconsTest : public QObject {
    Q_OBJECT

private slots:
    void everySymbolRendersTinted_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"crown.fill", "clock.fill", "character", "globe", "checkmark",
                                 "keyboard.fill", "chevron.left", "arrow.clockwise", "person.fill",
                                 "person.badge.plus", "arrow.right.to.line"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void everySymbolRendersTinted() {
        QFETCH(QString, name);
        QVERIFY(Icons::exists(name));
        const QColor tint(255, 111, 181);
        const QPixmap pixmap = Icons::pixmap(name, 12, tint, 2);
        QCOMPARE(pixmap.size(), QSize(24, 24));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        const Coverage drawn = coverage(pixmap, tint);
        QVERIFY2(drawn.fraction > 0.05, qPrintable(QString::number(drawn.fraction)));
        QVERIFY(drawn.tinted);
    }

    void cachedPixmapsKeepTheirOwnColour() {
        const QPixmap pink = Icons::pixmap(QStringLiteral("globe"), 10, QColor(255, 111, 181), 1);
        const QPixmap grey = Icons::pixmap(QStringLiteral("globe"), 10, QColor(100, 102, 105), 1);
        QVERIFY(coverage(pink, QColor(255, 111, 181)).tinted);
        QVERIFY(coverage(grey, QColor(100, 102, 105)).tinted);
    }

    void unknownNameGivesNothing() {
        QVERIFY(!Icons::exists(QStringLiteral("no.such.symbol")));
        QVERIFY(Icons::pixmap(QStringLiteral("no.such.symbol"), 10, Qt::white, 1).isNull());
    }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
