#include "animations.h"
#include "ui/icons.h"
#include "ui/monobutton.h"
#include "ui/monofield.h"
#include "ui/sublink.h"
#include "ui/theme.h"
#include "widgetimage.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

void hover(QWidget& widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&widget, &enter);
    finishAnimations(widget);
}

void unhover(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    finishAnimations(widget);
}

// Bounding box of the pixels that differ from `background` inside `area`.
QRect drawnBox(const QImage& image, const QColor& background, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!near(image.pixelColor(x, y), background, 2)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// The pixel of `area` farthest from `background`: the colour glyphs are drawn in.
QColor strongestInk(const QImage& image, const QColor& background, const QRect& area) {
    QColor best = background;
    int bestDistance = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - background.red()) +
                                 std::abs(pixel.green() - background.green()) +
                                 std::abs(pixel.blue() - background.blue());
            if (distance > bestDistance) {
                bestDistance = distance;
                best = pixel;
            }
        }
    }
    return best;
}

QColor over(const QColor& background, const QColor& colour, double opacity) {
    return Theme::blend(background, colour, opacity);
}

} // namespace

class ComponentsTest : public QObject {
    Q_OBJECT

private slots:
    void buttonLooks_data() {
        QTest::addColumn<bool>("prominent");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("ink");
        const QColor black(Qt::black);
        QTest::newRow("plain") << false << false << black << Theme::sub;
        QTest::newRow("plain hovered") << false << true << Theme::main << black;
        QTest::newRow("prominent")
            << true << false << over(black, Theme::subAlt, 0.75) << Theme::text;
        QTest::newRow("prominent hovered") << true << true << Theme::main << black;
    }

    void buttonLooks() {
        QFETCH(bool, prominent);
        QFETCH(bool, hovered);
        QFETCH(QColor, fill);
        QFETCH(QColor, ink);

        QWidget container;
        auto* layout = new QHBoxLayout(&container);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new MonoButton(QStringLiteral("sign up"), QString(), prominent);
        layout->addWidget(button);
        container.resize(320, 40);
        // Laid out but never shown, so no real pointer can hover it.
        layout->activate();

        QCOMPARE(button->height(), 32);
        if (prominent) {
            QCOMPARE(button->width(), 320);
        } else {
            QCOMPARE(button->width(), button->sizeHint().width());
            QVERIFY(button->width() < 120);
        }
        if (hovered) {
            hover(*button);
        }
        QCOMPARE(button->isHovering(), hovered);

        const QImage image = renderWidget(*button);
        // Inside the rounded corners, left of the centred title.
        QVERIFY2(near(image.pixelColor(4, 16), fill), qPrintable(image.pixelColor(4, 16).name()));
        const QRect title(button->width() / 2 - 20, 8, 40, 16);
        QVERIFY2(near(strongestInk(image, fill, title), ink, 40),
                 qPrintable(strongestInk(image, fill, title).name()));
    }

    void hoverFadesBack() {
        MonoButton button(QStringLiteral("ok"));
        button.resize(button.sizeHint());
        hover(button);
        unhover(button);
        QVERIFY(!button.isHovering());
        QVERIFY(near(renderWidget(button).pixelColor(4, 16), Qt::black));
    }

    void busyButtonTakesNoClicks() {
        MonoButton button(QStringLiteral("log in"), QStringLiteral("arrow.right.to.line"), true);
        button.resize(200, 32);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicks(&button, &QAbstractButton::clicked);

        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(100, 16));
        QCOMPARE(clicks.size(), 1);

        button.setBusy(true);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(100, 16));
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicks.size(), 1);

        button.setBusy(false);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(clicks.size(), 2);
    }

    void busyShowsTheIndicatorInsteadOfTheIcon() {
        const auto look = [](const QString& icon, bool busy) {
            MonoButton button(QStringLiteral("save"), icon, true);
            button.resize(200, 32);
            button.setBusy(busy);
            return renderWidget(button);
        };
        const QImage crown = look(QStringLiteral("crown.fill"), false);
        const QImage check = look(QStringLiteral("checkmark"), false);
        QVERIFY(crown != check);
        const QImage busyCrown = look(QStringLiteral("crown.fill"), true);
        QCOMPARE(busyCrown, look(QStringLiteral("checkmark"), true));
        QVERIFY(busyCrown != crown);
    }

    void secureFieldHidesItsText() {
        const auto look = [](bool secure, const QString& text) {
            MonoField field(QStringLiteral("password"), secure);
            field.resize(200, 32);
            field.setText(text);
            return renderWidget(field);
        };
        QVERIFY(look(false, QStringLiteral("WWWW")) != look(false, QStringLiteral("iiii")));
        QCOMPARE(look(true, QStringLiteral("WWWW")), look(true, QStringLiteral("iiii")));

        MonoField field(QStringLiteral("password"), true);
        field.setText(QStringLiteral("hunter2"));
        QVERIFY(!field.displayText().contains(u'h'));
        QCOMPARE(field.text(), QStringLiteral("hunter2"));
    }

    void placeholderShowsOnlyWhileEmpty() {
        const auto look = [](const QString& placeholder, const QString& text) {
            MonoField field(placeholder);
            field.resize(200, 32);
            field.setText(text);
            return renderWidget(field);
        };
        QVERIFY(look(QStringLiteral("e-mail"), QString()) != look(QString(), QString()));
        QCOMPARE(look(QStringLiteral("e-mail"), QStringLiteral("a@b.c")),
                 look(QString(), QStringLiteral("a@b.c")));
    }

    void fieldLooks() {
        MonoField field{QString()};
        field.resize(200, 40);
        QCOMPARE(field.height(), 32);
        const QColor background(Qt::black);
        const QColor fill = over(background, Theme::subAlt, 0.75);
        QVERIFY(near(renderWidget(field, background).pixelColor(0, 16), fill));

        field.setFocused(true);
        finishAnimations(field);
        const QImage focused = renderWidget(field, background);
        // The ring lies on the inner edge; inside it the fill is unchanged.
        QVERIFY2(near(focused.pixelColor(0, 16), over(fill, Theme::main, 0.75), 30),
                 qPrintable(focused.pixelColor(0, 16).name()));
        QVERIFY(near(focused.pixelColor(4, 16), fill));

        field.setFocused(false);
        finishAnimations(field);
        QVERIFY(near(renderWidget(field, background).pixelColor(0, 16), fill));
    }

    void subLinkIconIsTwoPointsSmaller_data() {
        QTest::addColumn<double>("size");
        QTest::newRow("12") << 12.0;
        QTest::newRow("11.5") << 11.5;
        QTest::newRow("20") << 20.0;
    }

    void subLinkIconIsTwoPointsSmaller() {
        QFETCH(double, size);
        SubLink link(QStringLiteral("back"), QStringLiteral("chevron.left"), size);
        link.resize(link.sizeHint());
        const QImage image = renderWidget(link);

        const QPixmap icon = Icons::pixmap(QStringLiteral("chevron.left"), size - 2, Theme::sub, 1);
        QImage alone(icon.size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::black);
        QPainter(&alone).drawPixmap(0, 0, icon);

        const int iconPixels = icon.width();
        const QRect expected = drawnBox(alone, Qt::black, alone.rect());
        const QRect drawn = drawnBox(image, Qt::black, QRect(0, 0, iconPixels, image.height()));
        QCOMPARE(drawn.size(), expected.size());
        QCOMPARE(drawn.left(), expected.left());
    }

    void subLinkBrightensWhileHovered() {
        SubLink link(QStringLiteral("leaderboard"), QString(), 11.5);
        link.resize(link.sizeHint());
        const QRect all = link.rect();
        QVERIFY(near(strongestInk(renderWidget(link), Qt::black, all), Theme::sub, 25));
        hover(link);
        QVERIFY(near(strongestInk(renderWidget(link), Qt::black, all), Theme::text, 25));

        QSignalSpy clicks(&link, &QAbstractButton::clicked);
        link.show();
        QVERIFY(QTest::qWaitForWindowExposed(&link));
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicks.size(), 1);
    }
};

QTEST_MAIN(ComponentsTest)
#include "tst_components.moc"
