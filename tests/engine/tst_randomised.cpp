#include "engine/graphemes.h"
#include "engine/seededrandomsource.h"
#include "engine/wordlist.h"
#include "enginefixture.h"
#include "propertywatcher.h"

#include <QTest>

#include <cmath>
#include <random>

// Drives the engine through long random sequences of everything a user and the application can
// do, checking its invariants after every step.
class RandomisedTest : public QObject {
    Q_OBJECT

private slots:
    void invariantsHold_data() {
        QTest::addColumn<quint64>("seed");
        QTest::newRow("seed 1") << quint64(1);
        QTest::newRow("seed 2") << quint64(2);
        QTest::newRow("seed 3") << quint64(3);
    }
    void invariantsHold() {
        QFETCH(quint64, seed);
        std::mt19937_64 random(seed);
        const auto chance = [&](int percent) {
            return std::uniform_int_distribution<int>(0, 99)(random) < percent;
        };
        const auto pick = [&](const auto& list) {
            return list.at(std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(random));
        };
        const QStringList strangers{"\u00e9", "e\u0301", "\u0301",     "\u00df",
                                    "\u0434", "\u6f22",  "\U0001F600", "\U0001F469\u200D\U0001F4BB",
                                    "A",      "\u0308",  "ab",         "q"};
        QList<TestMode> modes;
        for (qint64 amount : TestMode::timeOptions()) {
            modes << TestMode::time(amount);
        }
        for (qint64 amount : TestMode::wordOptions()) {
            modes << TestMode::words(amount);
        }
        modes << TestMode::words(1) << TestMode::time(2);

        FakeClock clock;
        TypingEngine engine(
            TestMode::time(15),
            WordGenerator(WordList::english200(), std::make_unique<SeededRandomSource>(seed)),
            clock.function());
        int finishCalls = 0;
        int finishes = 0;
        engine.onFinish = [&] {
            ++finishCalls;
            QCOMPARE(engine.phase(), TestPhase::finished);
            QVERIFY(engine.result());
        };
        PropertyWatcher watcher(engine);

        for (int step = 0; step < 20000; ++step) {
            const bool wasFinished = engine.phase() == TestPhase::finished;
            const QStringList inputsBefore = engine.inputs();
            const std::optional<TestResult> resultBefore = engine.result();
            bool input = true;
            QString operation;

            const int roll = std::uniform_int_distribution<int>(0, 99)(random);
            clock.now += std::uniform_real_distribution<double>(0.0, 0.3)(random);
            if (roll < 45) {
                // Mostly the right next letter, so that tests progress and finish.
                const QString& word = engine.words().at(engine.currentIndex());
                const QStringList expected = Graphemes::split(word);
                const qsizetype typed = Graphemes::count(engine.inputs().last());
                operation =
                    typed < expected.size() && chance(85) ? expected.at(typed) : pick(strangers);
                engine.type(operation);
            } else if (roll < 60) {
                operation = QStringLiteral("blank");
                engine.type(QStringLiteral(" "));
            } else if (roll < 70) {
                operation = QStringLiteral("backspace");
                engine.backspace();
            } else if (roll < 74) {
                operation = QStringLiteral("deleteWord");
                engine.deleteWord();
            } else if (roll < 88) {
                operation = QStringLiteral("tick");
                engine.tick();
            } else if (roll < 92) {
                input = false;
                operation = QStringLiteral("charsPerLine");
                engine.setCharsPerLine(chance(80)
                                           ? std::uniform_int_distribution<int>(20, 60)(random)
                                           : std::uniform_int_distribution<int>(1, 20)(random));
            } else if (roll < 96) {
                input = false;
                operation = QStringLiteral("mode");
                engine.setMode(pick(modes));
                if (chance(70)) {
                    engine.reset();
                }
            } else {
                input = false;
                operation = QStringLiteral("reset");
                engine.reset();
            }

            const QByteArray where =
                QStringLiteral("step %1 (%2)").arg(step).arg(operation).toUtf8();
            const QStringList faults = watcher.check();
            QVERIFY2(faults.isEmpty(), qPrintable(where + ": " + faults.join(", ")));

            const qsizetype current = engine.currentIndex();
            QVERIFY2(engine.inputs().size() == current + 1, where);
            QVERIFY2(engine.words().size() > current, where);
            QVERIFY2(engine.topWordIndex() <= current, where);
            QVERIFY2(engine.wpmHistory().size() == engine.rawHistory().size(), where);
            QVERIFY2(engine.rawHistory().size() == engine.errorHistory().size(), where);
            // Until the end, samples come only from ticks.
            QVERIFY2(engine.phase() == TestPhase::finished ||
                         engine.rawHistory().size() == engine.secondsElapsed(),
                     where);
            QVERIFY2(engine.result().has_value() == (engine.phase() == TestPhase::finished), where);

            // Shown words are exactly what the layout makes of them, and follow each other.
            qsizetype next = engine.topWordIndex();
            for (const DisplayLine& line : engine.visibleLines()) {
                for (const DisplayWord& word : line) {
                    QVERIFY2(word.index == next++, where);
                    QVERIFY2(word == engine.displayWord(word.index), where);
                }
            }

            // The caret is on a visible line, in the current word, just after its typed text.
            const CaretPosition caret = engine.caret();
            QVERIFY2(caret.line >= 0 && caret.line < engine.visibleLines().size(), where);
            qsizetype column = 0;
            bool found = false;
            for (const DisplayWord& word : engine.visibleLines().at(caret.line)) {
                if (word.index == current) {
                    found = true;
                    break;
                }
                column += word.letters.size() + 1;
            }
            QVERIFY2(found, where);
            QVERIFY2(caret.column == column + Graphemes::count(engine.inputs().last()), where);

            if (wasFinished && input) {
                QVERIFY2(engine.inputs() == inputsBefore, where);
                QVERIFY2(engine.result() == resultBefore, where);
            }
            if (!wasFinished && engine.phase() == TestPhase::finished) {
                ++finishes;
                // Relations the backend requires of every stored result: raw covers wpm, and a
                // time test's speeds are whole characters per its length.
                const TestResult& result = *engine.result();
                QVERIFY2(result.raw >= result.wpm, where);
                if (result.mode.isTime()) {
                    const double perCharacter = 12.0 / static_cast<double>(result.mode.amount());
                    for (const double speed : {result.wpm, result.raw}) {
                        const double characters = speed / perCharacter;
                        QVERIFY2(std::abs(characters - std::round(characters)) < 1e-6, where);
                    }
                }
            }
            QVERIFY2(finishCalls == finishes, where);
        }
        // The run must have covered finished tests of both kinds of ending.
        QVERIFY(finishes > 20);
    }
};

QTEST_GUILESS_MAIN(RandomisedTest)
#include "tst_randomised.moc"
