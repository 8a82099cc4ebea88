#include "ui/appfont.h"
#include "ui/appresources.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

// The functions generated for resources.qrc; declared at global scope as the macros expect.
static void removeResources() {
    Q_CLEANUP_RESOURCE(resources);
}

static void restoreResources() {
    Q_INIT_RESOURCE(resources);
}

// Runs in declaration order: the typeface's registration is process-wide, so the missing-resource
// case must come before any successful registration.
class AppFontTest : public QObject {
    Q_OBJECT

private slots:
    void fallsBackToTheSystemMonospaceWithoutTheResource() {
        AppResources::ensureLoaded();
        removeResources();

        const QFont font = AppFont::font(13);
        QVERIFY(!AppFont::isRegistered());
        QCOMPARE(font.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QVERIFY(QFontInfo(font).fixedPitch());
        QCOMPARE(font.pointSizeF(), 13 * 0.75);
    }

    void registersOnceTheResourceIsThere() {
        restoreResources();
        // A failed attempt is not remembered: the next call looks again.
        const QFont font = AppFont::font(13);
        QVERIFY(AppFont::isRegistered());
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Roboto Mono"));
        QCOMPARE(font.weight(), QFont::Normal);
    }

    void sizesAreLogicalPixels() {
        // An em of 20 logical pixels: the digit advance of Roboto Mono is 0.6 em.
        const QFontMetricsF metrics(AppFont::font(20));
        QCOMPARE(qRound(metrics.horizontalAdvance(QStringLiteral("0")) * 10), 120);
    }
};

QTEST_MAIN(AppFontTest)
#include "tst_appfont.moc"
