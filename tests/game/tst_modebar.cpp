/*
 * Drives a ModeBar bound to a GameFixture's game and compares three things: the titles on the bar,
 * the mode saved in the settings and the mode the engine runs. A test that needs a particular
 * starting mode stores it first, then builds the fixture and last the bar, since the stored mode
 * is picked up while these are built. Clicks are sent as mouse events; the saved mode is checked
 * right after them, while the engine's mode is awaited because it changes later.
 */
#include "animations.h"
#include "game/modebar.h"
#include "game/modeoption.h"
#include "gamefixture.h"
#include "ui/theme.h"
#include "widgetimage.h"

#include <QApplication>
#include <QTest>

namespace {

QStringList titles(const ModeBar& bar) {
    QStringList result;
    for (const ModeOption* option : bar.options()) {
        result << option->title();
    }
    return result;
}

QStringList selected(const ModeBar& bar) {
    QStringList result;
    for (const ModeOption* option : bar.options()) {
        if (option->isSelected()) {
            result << option->title();
        }
    }
    return result;
}

ModeOption* option(const ModeBar& bar, const QString& title) {
    for (ModeOption* candidate : bar.options()) {
        if (candidate->title() == title) {
            return candidate;
        }
    }
    return nullptr;
}

// QVERIFY2 returns from this helper only: for an unknown title the failure is recorded and no null
// target is clicked, but the calling test carries on with its next line.
void click(const ModeBar& bar, const QString& title) {
    ModeOption* target = option(bar, title);
    QVERIFY2(target, qPrintable(title));
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
}

} // namespace

class ModeBarTest : public QObject {
    Q_OBJECT

    ScratchSettings settings;

private slots:
    // Runs before each test function and each data row, so that a mode stored by one case does not
    // leak into the next.
    void init() { ScratchSettings::clear(); }

    void showsTheCurrentMode_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("amount");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("selected");
        // Both kinds are followed by the amounts of the current kind alone, so words 50 shows 10,
        // 25, 50, 100 in place of 15, 30, 60, 120. Two titles are selected: the kind and the
        // amount.
        QTest::newRow("time 30") << "time" << 30
                                 << QStringList{"time", "words", "15", "30", "60", "120"}
                                 << QStringList{"time", "30"};
        QTest::newRow("words 50") << "words" << 50
                                  << QStringList{"time", "words", "10", "25", "50", "100"}
                                  << QStringList{"words", "50"};
    }

    void showsTheCurrentMode() {
        QFETCH(QString, kind);
        QFETCH(int, amount);
        ScratchSettings::store(kind, amount);
        GameFixture f;
        ModeBar bar(&f.game);
        QTEST(titles(bar), "titles");
        QTEST(selected(bar), "selected");
    }

    void looks() {
        GameFixture f;
        ModeBar bar(&f.game);
        bar.resize(bar.sizeHint());
        finishAnimations(bar);
        for (ModeOption* option : bar.options()) {
            finishAnimations(*option);
        }
        const QImage image = renderWidget(bar);
        // A dim pill behind the entries; the selected amount's title in pink, others grey.
        QVERIFY(near(image.pixelColor(3, image.height() / 2),
                     Theme::blend(Qt::black, Theme::subAlt, 0.55)));
        // Takes the pixel with the highest sum of red, green and blue inside the option's
        // rectangle. Smoothed glyph edges mix with the dark pill and are dimmer, so the brightest
        // pixel comes closest to the text colour. An area with nothing drawn gives black.
        const auto inkOf = [&](const QString& title) {
            const QRect area = option(bar, title)->geometry();
            QColor ink = Qt::black;
            int best = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.red() + pixel.green() + pixel.blue() > best) {
                        best = pixel.red() + pixel.green() + pixel.blue();
                        ink = pixel;
                    }
                }
            }
            return ink;
        };
        // Nothing is stored in this test, so the default, time 15, is the selected mode.
        QVERIFY(near(inkOf(QStringLiteral("15")), Theme::main, 30));
        QVERIFY(near(inkOf(QStringLiteral("60")), Theme::sub, 30));
        QCOMPARE(option(bar, QStringLiteral("30"))->height(), bar.height());
    }

    void switchingKindLandsOnItsFixedAmount() {
        ScratchSettings::store(QStringLiteral("time"), 60);
        GameFixture f;
        ModeBar bar(&f.game);

        click(bar, QStringLiteral("words"));
        QCOMPARE(GameController::savedMode(), TestMode::words(25));
        // The bar follows the engine, which switches halfway through the fade.
        QCOMPARE(selected(bar), (QStringList{"time", "60"}));
        QTRY_COMPARE(f.engine.mode(), TestMode::words(25));
        QCOMPARE(titles(bar), (QStringList{"time", "words", "10", "25", "50", "100"}));
        QCOMPARE(selected(bar), (QStringList{"words", "25"}));

        // Going back to time gives 15, not the 60 this test started with: the amount is fixed for
        // each kind and not remembered.
        click(bar, QStringLiteral("time"));
        QCOMPARE(GameController::savedMode(), TestMode::time(15));
        QTRY_COMPARE(f.engine.mode(), TestMode::time(15));
        QCOMPARE(selected(bar), (QStringList{"time", "15"}));
    }

    void choosingAnAmount() {
        GameFixture f;
        ModeBar bar(&f.game);
        click(bar, QStringLiteral("120"));
        QCOMPARE(GameController::savedMode(), TestMode::time(120));
        QTRY_COMPARE(f.engine.mode(), TestMode::time(120));
    }

    void clickingTheSelectedAmountWhileIdleChangesNothing() {
        GameFixture f;
        ModeBar bar(&f.game);
        click(bar, QStringLiteral("15"));
        click(bar, QStringLiteral("time"));
        // The missing key shows that neither click saved a mode.
        QVERIFY(!ScratchSettings::open().contains(QStringLiteral("modeKind")));
        finishAnimations(f.game);
        QCOMPARE(f.game.contentOpacity(), 1.0);
    }

    void clickingTheActiveKindRestartsARunningTest() {
        ScratchSettings::store(QStringLiteral("time"), 120);
        GameFixture f;
        ModeBar bar(&f.game);
        // The fixture has already loaded time 120, so with the store emptied the saved mode
        // checked below must come from the click. It is 120 rather than the 15 that a switch to
        // time gives, because the active kind keeps its amount.
        ScratchSettings::clear();
        f.type(QStringLiteral("a"));
        click(bar, QStringLiteral("time"));
        QCOMPARE(GameController::savedMode(), TestMode::time(120));
        QTRY_COMPARE(f.engine.phase(), TestPhase::idle);
        QCOMPARE(f.engine.mode(), TestMode::time(120));
    }
};

QTEST_MAIN(ModeBarTest)
#include "tst_modebar.moc"
