#include "enginefixture.h"
#include "propertywatcher.h"

#include <QTest>
#include <QTimer>

namespace {

qsizetype activeTimers(const TypingEngine& engine) {
    qsizetype active = 0;
    for (const QTimer* timer : engine.findChildren<QTimer*>()) {
        if (timer->isActive()) {
            ++active;
        }
    }
    return active;
}

} // namespace

class TypingEngineTest : public QObject {
    Q_OBJECT

private slots:
    void initialState() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(30), basicWords(), clock);
        QCOMPARE(engine->phase(), TestPhase::idle);
        QCOMPARE(engine->words().size(), 100);
        QCOMPARE(engine->words().mid(0, 3), (QStringList{"the", "be", "of"}));
        QCOMPARE(engine->inputs(), QStringList{QString()});
        QCOMPARE(engine->currentIndex(), 0);
        QCOMPARE(engine->charsPerLine(), 47);
        QCOMPARE(engine->caret(), (CaretPosition{0, 0}));
        QCOMPARE(engine->lastKeystroke(), 0.0);
        QCOMPARE(engine->timerText(), "30");
        QVERIFY(!engine->result());
        QCOMPARE(activeTimers(*engine), 0);
    }

    void editing_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<TestPhase>("phase");

        const auto running = TestPhase::running;
        QTest::newRow("blank before start") << " " << QStringList{""} << TestPhase::idle;
        QTest::newRow("editing before start") << "<^" << QStringList{""} << TestPhase::idle;
        QTest::newRow("wrong first letter starts") << "x" << QStringList{"x"} << running;
        QTest::newRow("blank on empty word") << "the  " << QStringList{"the", ""} << running;
        QTest::newRow("wrong word moves on") << "thx " << QStringList{"thx", ""} << running;
        QTest::newRow("backspace in word") << "thx<e" << QStringList{"the"} << running;
        QTest::newRow("backspace at start") << "t<<<" << QStringList{""} << running;
        QTest::newRow("correct word locked") << "the <<" << QStringList{"the", ""} << running;
        QTest::newRow("back into wrong word") << "th <" << QStringList{"th"} << running;
        QTest::newRow("back then fix") << "th <e b" << QStringList{"the", "b"} << running;
        QTest::newRow("back across words") << "tx bx <<<<" << QStringList{"tx"} << running;
        QTest::newRow("short words back") << "t b <<<" << QStringList{"t"} << running;
        QTest::newRow("delete current word") << "the bx^" << QStringList{"the", ""} << running;
        QTest::newRow("delete into wrong word") << "tx ^" << QStringList{""} << running;
        QTest::newRow("delete after correct") << "the ^^" << QStringList{"the", ""} << running;
        QTest::newRow("delete then retype") << "tx b^^the" << QStringList{"the"} << running;
        QTest::newRow("extra letters") << "thee " << QStringList{"thee", ""} << running;
    }
    void editing() {
        QFETCH(QString, script);
        QFETCH(QStringList, inputs);
        QFETCH(TestPhase, phase);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        play(*engine, script);
        QCOMPARE(engine->inputs(), inputs);
        QCOMPARE(engine->currentIndex(), inputs.size() - 1);
        QCOMPARE(engine->phase(), phase);
        QCOMPARE(activeTimers(*engine), phase == TestPhase::running ? 1 : 0);
    }

    void backspaceStopsAtScrolledWord() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        engine->setCharsPerLine(10);
        // Lines "the be of" / "and a to" / "in ...": words 2 to 5 are typed wrong; moving on to
        // "in" scrolls "the be of" out of view.
        play(*engine, "the be ox anx x tx ");
        QCOMPARE(engine->topWordIndex(), 3);
        // Back through the wrong visible words, emptying each one.
        play(*engine, "<<<<<<<<<");
        QCOMPARE(engine->currentIndex(), 3);
        QCOMPARE(engine->inputs().last(), QString());
        // "ox" is wrong but above the first visible line.
        engine->backspace();
        engine->deleteWord();
        QCOMPARE(engine->currentIndex(), 3);
        QCOMPARE(engine->inputs(), (QStringList{"the", "be", "ox", ""}));
    }

    void lengthLimit_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<qsizetype>("charsPerLine");
        QTest::addColumn<qsizetype>("accepted");
        QTest::newRow("20 extra letters") << "have" << qsizetype(47) << qsizetype(24);
        QTest::newRow("a full line") << "have" << qsizetype(10) << qsizetype(10);
        QTest::newRow("word longer than line") << "abcdefghijkl" << qsizetype(10) << qsizetype(12);
    }
    void lengthLimit() {
        QFETCH(QString, word);
        QFETCH(qsizetype, charsPerLine);
        QFETCH(qsizetype, accepted);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), {word, "w1", "w2", "w3"}, clock);
        engine->setCharsPerLine(charsPerLine);
        for (qsizetype i = 0; i < accepted; ++i) {
            engine->type("x");
        }
        QCOMPARE(engine->inputs().first().size(), accepted);
        PropertyWatcher watcher(*engine);
        clock.now += 0.5;
        const double before = engine->lastKeystroke();
        engine->type("x");
        QCOMPARE(engine->inputs().first().size(), accepted);
        QCOMPARE(engine->lastKeystroke(), before);
        QCOMPARE(watcher.signalled(), QStringList());
        // The ignored key is not counted: every key so far was wrong, so one more
        // accepted key after a space is the only change.
        engine->type(" ");
        clock.now += 0.5;
        engine->tick();
        QCOMPARE(engine->rawHistory(), QList<double>{double(accepted + 1) / 5.0 * 60.0});
        QCOMPARE(engine->errorHistory(), QList<qint64>{accepted + 1});
    }

    void timeTestDrawsMoreWords() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        QCOMPARE(engine->words().size(), 100);
        for (int i = 0; i < 50; ++i) {
            engine->type(engine->words().at(i) + " ");
        }
        QCOMPARE(engine->currentIndex(), 50);
        QCOMPARE(engine->words().size(), 100);
        engine->type(engine->words().at(50) + " ");
        QCOMPARE(engine->currentIndex(), 51);
        QCOMPARE(engine->words().size(), 150);
    }

    void wordsTestFinishes_data() {
        QTest::addColumn<QString>("lastWord");
        QTest::addColumn<QString>("tenthInput");
        QTest::newRow("exact last word, no space") << "a"
                                                   << "a";
        QTest::newRow("space after wrong word") << "x "
                                                << "x";
        QTest::newRow("space after short word") << "b "
                                                << "b";
    }
    void wordsTestFinishes() {
        QFETCH(QString, lastWord);
        QFETCH(QString, tenthInput);
        FakeClock clock;
        auto engine =
            makeEngine(TestMode::words(10),
                       {"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "a", "never"}, clock);
        QCOMPARE(engine->words().size(), 10);
        int finished = 0;
        engine->onFinish = [&] {
            ++finished;
            QCOMPARE(engine->phase(), TestPhase::finished);
            QVERIFY(engine->result());
        };
        for (int i = 0; i < 9; ++i) {
            engine->type(engine->words().at(i) + " ");
        }
        QCOMPARE(engine->timerText(), "9/10");
        QCOMPARE(finished, 0);
        clock.now += 2;
        engine->type(lastWord);
        QCOMPARE(finished, 1);
        QCOMPARE(engine->phase(), TestPhase::finished);
        QCOMPARE(engine->currentIndex(), 9);
        QCOMPARE(engine->inputs().last(), tenthInput);
        QCOMPARE(engine->timerText(), "9/10");
        QCOMPARE(activeTimers(*engine), 0);

        // A finished test ignores everything.
        const QStringList inputs = engine->inputs();
        const std::optional<TestResult> result = engine->result();
        PropertyWatcher watcher(*engine);
        clock.now += 1;
        play(*engine, "ab <^|");
        QCOMPARE(watcher.signalled(), QStringList());
        QCOMPARE(engine->inputs(), inputs);
        QCOMPARE(engine->result(), result);
        QCOMPARE(finished, 1);
    }

    // The space that ends a words test is a keystroke like any other: it counts in the accuracy
    // and in the last second's raw speed.
    void spaceThatFinishesCountsAsAKeystroke_data() {
        QTest::addColumn<QString>("lastWord");
        QTest::addColumn<double>("accuracy");
        QTest::newRow("after a short word") << "b" << 5 / 6.0 * 100;
        QTest::newRow("after a wrong word") << "bx" << 5 / 7.0 * 100;
    }
    void spaceThatFinishesCountsAsAKeystroke() {
        QFETCH(QString, lastWord);
        QFETCH(double, accuracy);
        FakeClock clock;
        auto engine = makeEngine(TestMode::words(2), basicWords(), clock);
        play(*engine, "the ");
        clock.now += 1;
        engine->tick();
        clock.now += 0.5;
        typeKeys(*engine, lastWord + " ");
        QCOMPARE(engine->phase(), TestPhase::finished);
        const TestResult result = *engine->result();
        QCOMPARE(result.accuracy, accuracy);
        // The last word's letters and its space, over the half second after the tick.
        const double keys = lastWord.size() + 1;
        QCOMPARE(result.rawHistory.last(), keys / 5.0 * 60.0 / 0.5);
        QCOMPARE(result.errorHistory.last(), qint64(lastWord == "b" ? 1 : 2));
    }

    void timeTestFinishesOnLastTick() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(15), basicWords(), clock);
        int finished = 0;
        engine->onFinish = [&] { ++finished; };
        QCOMPARE(engine->timerText(), "15");
        engine->type("t");
        for (int i = 1; i <= 14; ++i) {
            clock.now += 1;
            engine->tick();
            QCOMPARE(engine->secondsElapsed(), i);
        }
        QCOMPARE(engine->timerText(), "1");
        QCOMPARE(engine->phase(), TestPhase::running);
        clock.now += 1;
        engine->tick();
        QCOMPARE(engine->phase(), TestPhase::finished);
        QCOMPARE(finished, 1);
        QCOMPARE(engine->timerText(), "0");
        QCOMPARE(activeTimers(*engine), 0);
        QCOMPARE(engine->result()->seconds, 15.0);
        QCOMPARE(engine->result()->wpmHistory.size(), 15);
        QCOMPARE(engine->result()->rawHistory.size(), 15);
        QCOMPARE(engine->result()->errorHistory.size(), 15);
        engine->tick();
        QCOMPARE(engine->secondsElapsed(), 15);
        QCOMPARE(finished, 1);
    }

    void samplesPerSecond() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        // Second 1: "the " right, "bx" (x wrong); second 2: backspace (not a keystroke), "e"
        // and a space; second 3: nothing.
        play(*engine, "the bx|<e |");
        engine->tick();
        QCOMPARE(engine->rawHistory(), (QList<double>{6 / 5.0 * 60.0, 2 / 5.0 * 60.0, 0.0}));
        QCOMPARE(engine->errorHistory(), (QList<qint64>{1, 0, 0}));
        // Net speed is over the whole test so far: "the " earns 4 ("bx" is not a prefix of
        // "be"), then "the be " earns 7.
        QCOMPARE(engine->wpmHistory(),
                 (QList<double>{4 / 5.0 * 60.0 / 1, 7 / 5.0 * 60.0 / 2, 7 / 5.0 * 60.0 / 3}));
    }

    // The net-speed sample counts the typed part of the current word while it is right so far.
    void netSampleCreditsTheCurrentWordsRightPrefix_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("credited");
        QTest::newRow("first letters of the first word") << "th" << 2;
        QTest::newRow("first word whole, no space yet") << "the" << 3;
        QTest::newRow("one letter of the second word") << "the b" << 5;
        QTest::newRow("second word whole, no space yet") << "the be" << 6;
        QTest::newRow("a wrong letter") << "the bx" << 4;
        QTest::newRow("a letter too many") << "the bex" << 4;
        QTest::newRow("wrong, then mended") << "the bx<" << 5;
        QTest::newRow("after a wrong word") << "tha b" << 1;
    }
    void netSampleCreditsTheCurrentWordsRightPrefix() {
        QFETCH(QString, typed);
        QFETCH(int, credited);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        play(*engine, typed);
        clock.now += 1;
        engine->tick();
        QCOMPARE(engine->wpmHistory(), QList<double>{credited / 5.0 * 60.0 / 1});
    }

    void wordsTestPartialSecond_data() {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<double>("end");
        QTest::addColumn<qsizetype>("samples");
        QTest::addColumn<qint64>("secondsElapsed");
        QTest::newRow("7.3 s: extra sample") << 7 << 107.3 << qsizetype(8) << qint64(8);
        QTest::newRow("7.03 s: none") << 7 << 107.03 << qsizetype(7) << qint64(7);
        QTest::newRow("before first tick") << 0 << 100.02 << qsizetype(1) << qint64(1);
        QTest::newRow("instantly") << 0 << 100.0 << qsizetype(1) << qint64(1);
    }
    void wordsTestPartialSecond() {
        QFETCH(int, ticks);
        QFETCH(double, end);
        QFETCH(qsizetype, samples);
        QFETCH(qint64, secondsElapsed);
        FakeClock clock;
        auto engine = makeEngine(TestMode::words(2), basicWords(), clock);
        clock.now = 100.0;
        engine->type("t");
        engine->type("he ");
        for (int i = 0; i < ticks; ++i) {
            engine->tick();
        }
        clock.now = end;
        engine->type("b");
        engine->type("e");
        QCOMPARE(engine->phase(), TestPhase::finished);
        const double elapsed = qMax(0.001, end - 100.0);
        const TestResult result = *engine->result();
        QCOMPARE(result.seconds, elapsed);
        QCOMPARE(engine->secondsElapsed(), secondsElapsed);
        QCOMPARE(result.wpmHistory.size(), samples);
        QCOMPARE(result.rawHistory.size(), samples);
        QCOMPARE(result.errorHistory.size(), samples);
        if (samples > ticks) {
            const double partial = qMax(0.001, elapsed - ticks);
            const double keys = ticks == 0 ? 6 : 2;
            QCOMPARE(result.rawHistory.last(), keys / 5.0 * 60.0 / partial);
            QCOMPARE(result.wpmHistory.last(), 6 / 5.0 * 60.0 / elapsed);
        }
        QCOMPARE(result.wpm, 6 / 5.0 / (elapsed / 60.0));
    }

    void resetDuringTest() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(15), basicWords(), clock);
        play(*engine, "the b||");
        QCOMPARE(activeTimers(*engine), 1);
        const QTimer* timer = engine->findChild<QTimer*>();
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        engine->reset();
        QCOMPARE(activeTimers(*engine), 0);
        QCOMPARE(engine->phase(), TestPhase::idle);
        QVERIFY(!engine->result());
        QVERIFY(engine->wpmHistory().isEmpty());
        QVERIFY(engine->rawHistory().isEmpty());
        QVERIFY(engine->errorHistory().isEmpty());
        QCOMPARE(engine->secondsElapsed(), 0);
        QCOMPARE(engine->inputs(), QStringList{QString()});
        engine->tick();
        QCOMPARE(engine->secondsElapsed(), 0);
    }

    void timerRunsTicks() {
        // The engine's own timer drives tick(); verified without waiting by firing it.
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(15), basicWords(), clock);
        engine->type("t");
        QTimer* timer = engine->findChild<QTimer*>();
        QVERIFY(timer);
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
        QCOMPARE(engine->secondsElapsed(), 1);
    }

    void lastKeystroke() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        clock.now = 5;
        engine->type(" ");
        QCOMPARE(engine->lastKeystroke(), 0.0);
        engine->type("t");
        QCOMPARE(engine->lastKeystroke(), 5.0);
        clock.now = 6;
        engine->backspace();
        QCOMPARE(engine->lastKeystroke(), 6.0);
        clock.now = 7;
        engine->deleteWord();
        QCOMPARE(engine->lastKeystroke(), 7.0);
        clock.now = 8;
        engine->type(" ");
        QCOMPARE(engine->lastKeystroke(), 7.0);
        engine->reset();
        QCOMPARE(engine->lastKeystroke(), 7.0);
    }

    void timerText_data() {
        QTest::addColumn<TestMode>("mode");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("text");
        QTest::newRow("time before start") << TestMode::time(30) << ""
                                           << "30";
        QTest::newRow("time after 12 ticks") << TestMode::time(30) << "t||||||||||||"
                                             << "18";
        QTest::newRow("words before start") << TestMode::words(25) << ""
                                            << "0/25";
        QTest::newRow("words fourth word") << TestMode::words(25) << "the be of a"
                                           << "3/25";
        QTest::newRow("words after backspace") << TestMode::words(25) << "tx <"
                                               << "0/25";
    }
    void timerText() {
        QFETCH(TestMode, mode);
        QFETCH(QString, script);
        QFETCH(QString, text);
        FakeClock clock;
        auto engine = makeEngine(mode, basicWords(), clock);
        play(*engine, script);
        QCOMPARE(engine->timerText(), text);
    }

    void graphemesAndNormalisation_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("input");
        QTest::addColumn<qsizetype>("column");
        QTest::addColumn<qsizetype>("wordLength");
        QTest::addColumn<bool>("firstCorrect");
        const QString cafe = QStringLiteral("caf\u00e9");
        QTest::newRow("precomposed") << cafe << QStringList{"c", "a", "f", "\u00e9"} << cafe
                                     << qsizetype(4) << qsizetype(4) << true;
        QTest::newRow("decomposed key") << cafe << QStringList{"c", "a", "f", "e\u0301"} << cafe
                                        << qsizetype(4) << qsizetype(4) << true;
        QTest::newRow("combining mark key") << cafe << QStringList{"c", "a", "f", "e", "\u0301"}
                                            << cafe << qsizetype(4) << qsizetype(4) << true;
        QTest::newRow("emoji sequence")
            << "ab" << QStringList{"\U0001F469\u200D\U0001F4BB"} << "\U0001F469\u200D\U0001F4BB"
            << qsizetype(1) << qsizetype(2) << false;
        QTest::newRow("several at once")
            << "abc" << QStringList{"abc"} << "abc" << qsizetype(3) << qsizetype(3) << true;
        QTest::newRow("cyrillic") << "\u0434\u0430" << QStringList{"\u0434", "\u0430"}
                                  << "\u0434\u0430" << qsizetype(2) << qsizetype(2) << true;
    }
    void graphemesAndNormalisation() {
        QFETCH(QString, word);
        QFETCH(QStringList, keys);
        QFETCH(QString, input);
        QFETCH(qsizetype, column);
        QFETCH(qsizetype, wordLength);
        QFETCH(bool, firstCorrect);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), {word, "w1", "w2", "w3"}, clock);
        for (const QString& key : keys) {
            engine->type(key);
        }
        QCOMPARE(engine->inputs().first(), input);
        QCOMPARE(engine->caret().column, column);
        const DisplayWord display = engine->visibleLines().first().first();
        QCOMPARE(display.letters.first().state,
                 firstCorrect ? LetterState::correct : LetterState::incorrect);
        QCOMPARE(engine->displayLength(0), qMax(column, wordLength));
    }

    void finishCallbackMayStartNewTest() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::words(1), basicWords(), clock);
        int finished = 0;
        engine->onFinish = [&] {
            ++finished;
            engine->reset();
        };
        // The rest of the text belongs to the finished test and is dropped.
        engine->type("thebe");
        QCOMPARE(finished, 1);
        QCOMPARE(engine->phase(), TestPhase::idle);
        QCOMPARE(engine->inputs(), QStringList{QString()});
    }

    void signalsOnlyOnChange_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("signalled");
        QTest::newRow("first letter")
            << ""
            << "t" << QStringList{"phase", "inputs", "visibleLines", "caret", "lastKeystroke"};
        QTest::newRow("blank before start") << ""
                                            << " " << QStringList{};
        QTest::newRow("editing before start") << ""
                                              << "<^" << QStringList{};
        QTest::newRow("letter") << "t"
                                << "h"
                                << QStringList{"inputs", "visibleLines", "caret", "lastKeystroke"};
        QTest::newRow("locked backspace") << "the "
                                          << "<" << QStringList{"lastKeystroke"};
        QTest::newRow("space") << "the"
                               << " "
                               << QStringList{"inputs", "currentIndex", "caret", "lastKeystroke"};
        QTest::newRow("tick") << "t"
                              << "|" << QStringList{"secondsElapsed", "timerText"};
    }
    void signalsOnlyOnChange() {
        QFETCH(QString, before);
        QFETCH(QString, script);
        QFETCH(QStringList, signalled);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(30), basicWords(), clock);
        play(*engine, before);
        clock.now += 1;
        PropertyWatcher watcher(*engine);
        play(*engine, script);
        QCOMPARE(watcher.signalled(), signalled);
        QCOMPARE(watcher.check(), QStringList());
    }

    void settersSignalOnlyOnChange() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(30), basicWords(), clock);
        PropertyWatcher watcher(*engine);
        engine->setMode(TestMode::time(30));
        engine->setCharsPerLine(47);
        QCOMPARE(watcher.signalled(), QStringList());
        engine->setMode(TestMode::words(10));
        QCOMPARE(watcher.signalled(), (QStringList{"mode", "timerText"}));
        QCOMPARE(watcher.check(), QStringList());
        engine->setCharsPerLine(10);
        QCOMPARE(watcher.signalled(), (QStringList{"visibleLines", "charsPerLine"}));
        QCOMPARE(watcher.check(), QStringList());
        engine->reset();
        QCOMPARE(watcher.signalled(), (QStringList{"words", "visibleLines"}));
        QCOMPARE(watcher.check(), QStringList());
        QCOMPARE(engine->words().size(), 10);
    }
};

QTEST_GUILESS_MAIN(TypingEngineTest)
#include "tst_typingengine.moc"
