#include "animations.h"
#include "gamefixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// Whether a cross-fade has begun: its fade-out, run to its end, leaves the content invisible.
bool fadeStarted(GameController& game) {
    finishAnimations(game);
    return game.contentOpacity() == 0;
}

bool pointerHidden() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BlankCursor;
}

} // namespace

class GameControllerTest : public QObject {
    Q_OBJECT

    ScratchSettings settings;

private slots:
    void init() { ScratchSettings::clear(); }

    void characterKeys_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<QString>("typed");

        const Qt::KeyboardModifiers none;
        QTest::newRow("letter") << Qt::Key_A << none << "a" << true << "a";
        QTest::newRow("shift letter")
            << Qt::Key_A << Qt::KeyboardModifiers(Qt::ShiftModifier) << "A" << true << "A";
        QTest::newRow("alt letter types what it produced")
            << Qt::Key_A << Qt::KeyboardModifiers(Qt::AltModifier) << "å" << true << "å";
        QTest::newRow("ctrl letter is handed back")
            << Qt::Key_A << Qt::KeyboardModifiers(Qt::ControlModifier) << "\x01" << false << "";
        QTest::newRow("super letter is handed back")
            << Qt::Key_V << Qt::KeyboardModifiers(Qt::MetaModifier) << "v" << false << "";
        QTest::newRow("ctrl alt letter is handed back")
            << Qt::Key_V << (Qt::ControlModifier | Qt::AltModifier) << "v" << false << "";
        QTest::newRow("digit") << Qt::Key_4 << none << "4" << true << "4";
        QTest::newRow("punctuation") << Qt::Key_Comma << none << "," << true << ",";
        QTest::newRow("non-ASCII letter") << Qt::Key_unknown << none << "ß" << true << "ß";
        QTest::newRow("emoji") << Qt::Key_unknown << none << "👍" << true << "👍";
        QTest::newRow("combining sequence is one character")
            << Qt::Key_unknown << none << "e\u0301" << true << "\u00e9";
        QTest::newRow("arrow") << Qt::Key_Left << none << "" << true << "";
        QTest::newRow("function key") << Qt::Key_F5 << none << "" << true << "";
        QTest::newRow("home") << Qt::Key_Home << none << "" << true << "";
        QTest::newRow("forward delete") << Qt::Key_Delete << none << "\x7f" << true << "";
        QTest::newRow("private-use key code") << Qt::Key_unknown << none << "\uf702" << true << "";
        QTest::newRow("dead key") << Qt::Key_Dead_Acute << none << "" << true << "";
        QTest::newRow("two characters at once") << Qt::Key_unknown << none << "ab" << true << "";
        QTest::newRow("tab character") << Qt::Key_unknown << none << "\t" << true << "";
        QTest::newRow("no-break space") << Qt::Key_unknown << none << "\u00a0" << true << "";
        QTest::newRow("ideographic space") << Qt::Key_unknown << none << "\u3000" << true << "";
    }

    void characterKeys() {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, consumed);
        QFETCH(QString, typed);

        GameFixture f;
        QCOMPARE(f.press(key, modifiers, text), consumed);
        QCOMPARE(f.engine.inputs().first(), typed);
        QCOMPARE(f.engine.phase(), typed.isEmpty() ? TestPhase::idle : TestPhase::running);
    }

    void backspace_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("left");
        QTest::newRow("plain") << Qt::KeyboardModifiers() << "ab";
        QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << "ab";
        QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << "";
        QTest::newRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier) << "";
        QTest::newRow("super") << Qt::KeyboardModifiers(Qt::MetaModifier) << "";
    }

    void backspace() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        GameFixture f;
        f.type(QStringLiteral("abc"));
        QVERIFY(f.press(Qt::Key_Backspace, modifiers));
        QTEST(f.engine.inputs().first(), "left");
    }

    void tabArmsOnlyTheNextKey_data() {
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::addColumn<bool>("restarts");
        using Keys = QList<Qt::Key>;
        QTest::newRow("tab return") << Keys{Qt::Key_Tab, Qt::Key_Return} << true;
        QTest::newRow("tab keypad enter") << Keys{Qt::Key_Tab, Qt::Key_Enter} << true;
        QTest::newRow("shift-tab return") << Keys{Qt::Key_Backtab, Qt::Key_Return} << true;
        QTest::newRow("tab tab return") << Keys{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << true;
        QTest::newRow("return alone") << Keys{Qt::Key_Return} << false;
        QTest::newRow("tab letter return") << Keys{Qt::Key_Tab, Qt::Key_B, Qt::Key_Return} << false;
        QTest::newRow("tab backspace return")
            << Keys{Qt::Key_Tab, Qt::Key_Backspace, Qt::Key_Return} << false;
        QTest::newRow("tab escape return")
            << Keys{Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Return} << false;
        QTest::newRow("tab arrow return")
            << Keys{Qt::Key_Tab, Qt::Key_Left, Qt::Key_Return} << false;
        QTest::newRow("return tab") << Keys{Qt::Key_Return, Qt::Key_Tab} << false;
    }

    void tabArmsOnlyTheNextKey() {
        QFETCH(QList<Qt::Key>, keys);
        QFETCH(bool, restarts);
        GameFixture f;
        f.type(QStringLiteral("a"));
        for (const Qt::Key key : keys) {
            QVERIFY(f.press(key, {}, key == Qt::Key_B ? QStringLiteral("b") : QString()));
        }
        QCOMPARE(fadeStarted(f.game), restarts);
    }

    // Qt reports a modifier pressed on its own as a key press; it is not the key that follows Tab.
    void loneModifierKeepsTabArmed_data() {
        QTest::addColumn<Qt::Key>("modifier");
        QTest::addColumn<Qt::KeyboardModifiers>("held");
        QTest::newRow("shift") << Qt::Key_Shift << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("control") << Qt::Key_Control << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("alt") << Qt::Key_Alt << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("meta") << Qt::Key_Meta << Qt::KeyboardModifiers(Qt::MetaModifier);
        QTest::newRow("super left") << Qt::Key_Super_L << Qt::KeyboardModifiers(Qt::MetaModifier);
        QTest::newRow("super right") << Qt::Key_Super_R << Qt::KeyboardModifiers(Qt::MetaModifier);
        QTest::newRow("hyper") << Qt::Key_Hyper_L << Qt::KeyboardModifiers();
        QTest::newRow("altgr") << Qt::Key_AltGr << Qt::KeyboardModifiers(Qt::GroupSwitchModifier);
        QTest::newRow("mode switch") << Qt::Key_Mode_switch << Qt::KeyboardModifiers();
        QTest::newRow("caps lock") << Qt::Key_CapsLock << Qt::KeyboardModifiers();
        QTest::newRow("num lock") << Qt::Key_NumLock << Qt::KeyboardModifiers();
        QTest::newRow("scroll lock") << Qt::Key_ScrollLock << Qt::KeyboardModifiers();
    }

    void loneModifierKeepsTabArmed() {
        QFETCH(Qt::Key, modifier);
        QFETCH(Qt::KeyboardModifiers, held);
        GameFixture f;
        f.type(QStringLiteral("a"));
        const QStringList inputs = f.engine.inputs();
        f.press(Qt::Key_Tab);
        // Not the game's: the modifier goes on to whoever else wants it, and types nothing.
        QVERIFY(!f.press(modifier, held));
        QCOMPARE(f.engine.inputs(), inputs);
        QVERIFY(!fadeStarted(f.game));
        QVERIFY(f.press(Qt::Key_Return));
        QVERIFY(fadeStarted(f.game));
    }

    void tabThenCtrlShortcutDisarms() {
        GameFixture f;
        f.press(Qt::Key_Tab);
        QVERIFY(!f.press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03")));
        f.press(Qt::Key_Return);
        QVERIFY(!fadeStarted(f.game));
    }

    void restartDrawsNewWordsAfterTheFade() {
        GameFixture f;
        const QStringList before = f.engine.words();
        f.press(Qt::Key_Tab);
        f.press(Qt::Key_Return);
        // The words change only while the content is invisible.
        QCOMPARE(f.engine.words(), before);
        QTRY_VERIFY(f.engine.words() != before);
        QCOMPARE(f.engine.phase(), TestPhase::idle);
        finishAnimations(f.game);
        QCOMPARE(f.game.contentOpacity(), 1.0);
    }

    void escapeCloses_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("running");
        QTest::newRow("idle") << Qt::KeyboardModifiers() << false;
        QTest::newRow("running") << Qt::KeyboardModifiers() << true;
        QTest::newRow("with shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("with ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("with super") << Qt::KeyboardModifiers(Qt::MetaModifier) << true;
    }

    void escapeCloses() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, running);
        GameFixture f;
        if (running) {
            f.type(QStringLiteral("a"));
        }
        QVERIFY(f.press(Qt::Key_Escape, modifiers)); // no callback yet: still consumed
        int closes = 0;
        f.game.onClose = [&closes] { ++closes; };
        QVERIFY(f.press(Qt::Key_Escape, modifiers));
        QCOMPARE(closes, 1);
    }

    void typingHidesThePointerUntilTheMouseMoves() {
        QWidget window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GameFixture f;

        f.type(QStringLiteral("a"));
        QVERIFY(pointerHidden());
        QTest::mouseMove(&window, QPoint(10, 10));
        QTest::mouseMove(&window, QPoint(20, 30));
        QVERIFY(!pointerHidden());

        f.press(Qt::Key_Backspace);
        QVERIFY(!pointerHidden());
        f.type(QStringLiteral("b"));
        f.type(QStringLiteral("c"));
        QVERIFY(pointerHidden());
        // One hide, one restore: the override stack is left as it was found.
        QTest::mouseMove(&window, QPoint(40, 40));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void savedMode_data() {
        QTest::addColumn<QVariant>("kind");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<TestMode>("mode");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << TestMode::time(15);
        QTest::newRow("words 25") << QVariant("words") << QVariant(25) << TestMode::words(25);
        QTest::newRow("words 30 is not offered")
            << QVariant("words") << QVariant(30) << TestMode::time(15);
        QTest::newRow("time 45 is not offered")
            << QVariant("time") << QVariant(45) << TestMode::time(15);
        QTest::newRow("time 120") << QVariant("time") << QVariant(120) << TestMode::time(120);
        QTest::newRow("kind is case-sensitive")
            << QVariant("Time") << QVariant(60) << TestMode::time(15);
        QTest::newRow("amount missing") << QVariant("words") << QVariant() << TestMode::time(15);
        QTest::newRow("amount not a number")
            << QVariant("time") << QVariant("lots") << TestMode::time(15);
        QTest::newRow("unknown kind") << QVariant("zen") << QVariant(10) << TestMode::time(15);
    }

    void savedMode() {
        QFETCH(QVariant, kind);
        QFETCH(QVariant, amount);
        QFETCH(TestMode, mode);
        {
            QSettings store = ScratchSettings::open();
            if (kind.isValid()) {
                store.setValue(QStringLiteral("modeKind"), kind);
            }
            if (amount.isValid()) {
                store.setValue(QStringLiteral("modeAmount"), amount);
            }
        }
        QCOMPARE(GameController::savedMode(), mode);
        GameFixture f;
        QCOMPARE(f.engine.mode(), mode);
    }

    void savedModeRoundTrips() {
        GameController::setSavedMode(TestMode::words(100));
        const QSettings store = ScratchSettings::open();
        QCOMPARE(store.value(QStringLiteral("modeKind")).toString(), QStringLiteral("words"));
        QCOMPARE(store.value(QStringLiteral("modeAmount")).toInt(), 100);
        QCOMPARE(GameController::savedMode(), TestMode::words(100));
    }

    void selectingTheCurrentModeWhileIdleDoesNothing() {
        GameFixture f;
        f.game.setMode(TestMode::time(15));
        QVERIFY(!fadeStarted(f.game));
        QVERIFY(!ScratchSettings::open().contains(QStringLiteral("modeKind")));
    }

    void selectingTheCurrentModeWhileRunningRestarts() {
        GameFixture f;
        f.type(QStringLiteral("a"));
        f.game.setMode(TestMode::time(15));
        QVERIFY(fadeStarted(f.game));
        QCOMPARE(GameController::savedMode(), TestMode::time(15));
        QVERIFY(ScratchSettings::open().contains(QStringLiteral("modeKind")));
        QTRY_COMPARE(f.engine.phase(), TestPhase::idle);
    }

    void theLaterOfTwoQuickModeChangesWins() {
        GameFixture f;
        QList<TestMode> engineModes;
        connect(&f.engine, &TypingEngine::modeChanged, this,
                [&] { engineModes.append(f.engine.mode()); });

        f.game.setMode(TestMode::words(50));
        QCOMPARE(GameController::savedMode(), TestMode::words(50));
        f.game.setMode(TestMode::time(60));
        QCOMPARE(GameController::savedMode(), TestMode::time(60));

        QTRY_COMPARE(f.engine.mode(), TestMode::time(60));
        QTRY_COMPARE(f.game.contentOpacity(), 1.0);
        QCOMPARE(engineModes, QList<TestMode>{TestMode::time(60)});
    }

    void resetIfRunningCancelsAPendingFade() {
        GameFixture f;
        f.type(QStringLiteral("a"));
        f.game.setMode(TestMode::words(10));
        QSignalSpy resets(&f.engine, &TypingEngine::wordsChanged);

        f.game.resetIfRunning();
        QCOMPARE(f.engine.phase(), TestPhase::idle);
        QCOMPARE(f.game.contentOpacity(), 1.0);
        QCOMPARE(f.game.showingResults(), false);
        QCOMPARE(resets.size(), 1);

        // Past the moment the cancelled swap would have run.
        QTest::qWait(GameController::fadeMs * 2);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(f.engine.mode(), TestMode::time(15));
        QCOMPARE(f.game.contentOpacity(), 1.0);
    }

    void resetIfRunningLeavesOtherPhasesAlone() {
        GameFixture f;
        QSignalSpy resets(&f.engine, &TypingEngine::wordsChanged);
        f.game.resetIfRunning();
        QCOMPARE(resets.size(), 0);
    }

    void finishedTestRevealsResults() {
        ScratchSettings::store(QStringLiteral("words"), 10);
        GameFixture f;
        QList<TestResult> results;
        f.game.onResult = [&](const TestResult& result) {
            // Handed over before the fade begins.
            QCOMPARE(f.game.contentOpacity(), 1.0);
            QCOMPARE(f.game.showingResults(), false);
            results.append(result);
        };
        f.type(f.engine.words().join(u' '));
        QCOMPARE(f.engine.phase(), TestPhase::finished);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first(), *f.engine.result());

        // Between the end and the results, typing goes nowhere.
        const QStringList inputs = f.engine.inputs();
        QVERIFY(f.press(Qt::Key_X, {}, QStringLiteral("x")));
        QCOMPARE(f.engine.inputs(), inputs);

        QTRY_VERIFY(f.game.showingResults());
        QVERIFY(f.press(Qt::Key_X, {}, QStringLiteral("x")));
        QVERIFY(f.press(Qt::Key_Backspace, Qt::AltModifier));
        QCOMPARE(f.engine.inputs(), inputs);
        QCOMPARE(f.engine.phase(), TestPhase::finished);

        // On the results, resetIfRunning leaves them; Tab then Return brings the words back.
        f.game.resetIfRunning();
        QVERIFY(f.game.showingResults());
        f.press(Qt::Key_Tab);
        f.press(Qt::Key_Return);
        QTRY_VERIFY(!f.game.showingResults());
        QCOMPARE(f.engine.phase(), TestPhase::idle);
        QCOMPARE(results.size(), 1);
    }

    void restartRightAfterTheEndSkipsTheResults() {
        ScratchSettings::store(QStringLiteral("words"), 10);
        GameFixture f;
        int results = 0;
        f.game.onResult = [&](const TestResult&) { ++results; };
        QSignalSpy showing(&f.game, &GameController::showingResultsChanged);

        f.type(f.engine.words().join(u' '));
        f.press(Qt::Key_Tab);
        f.press(Qt::Key_Return);
        QTRY_COMPARE(f.engine.phase(), TestPhase::idle);
        QTRY_COMPARE(f.game.contentOpacity(), 1.0);
        QCOMPARE(results, 1);
        QCOMPARE(showing.size(), 0);
    }
};

QTEST_MAIN(GameControllerTest)
#include "tst_gamecontroller.moc"
