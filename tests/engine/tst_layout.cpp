#include "enginefixture.h"

#include <QTest>

using Lines = QList<QList<qsizetype>>;

namespace {

// The word indices of the visible lines.
Lines visibleIndices(const TypingEngine& engine) {
    Lines lines;
    for (const DisplayLine& line : engine.visibleLines()) {
        QList<qsizetype> indices;
        for (const DisplayWord& word : line) {
            indices.append(word.index);
        }
        lines.append(indices);
    }
    return lines;
}

DisplayWord visibleWord(const TypingEngine& engine, qsizetype index) {
    for (const DisplayLine& line : engine.visibleLines()) {
        for (const DisplayWord& word : line) {
            if (word.index == index) {
                return word;
            }
        }
    }
    return {};
}

DisplayWord makeWord(qsizetype index, const QList<std::pair<QString, LetterState>>& letters,
                     bool hasError) {
    DisplayWord word{index, {}, hasError};
    for (const auto& [character, state] : letters) {
        word.letters.append({character, state});
    }
    return word;
}

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void wrap_data() {
        QTest::addColumn<QStringList>("pool");
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("maxLines");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("three lines")
            << basicWords() << qsizetype(0) << qsizetype(4) << Lines{{0, 1, 2}, {3, 4, 5}, {6}};
        QTest::newRow("line cap") << basicWords() << qsizetype(0) << qsizetype(2)
                                  << Lines{{0, 1, 2}, {3, 4, 5}};
        QTest::newRow("from a line start")
            << basicWords() << qsizetype(3) << qsizetype(4) << Lines{{3, 4, 5}, {6}};
        QTest::newRow("from mid line")
            << basicWords() << qsizetype(4) << qsizetype(4) << Lines{{4, 5, 6}};
        QTest::newRow("past the end") << basicWords() << qsizetype(7) << qsizetype(4) << Lines{};
        QTest::newRow("word wider than line")
            << QStringList{"a", "abcdefghijklmno", "b", "c"} << qsizetype(0) << qsizetype(4)
            << Lines{{0}, {1}, {2, 3}};
    }
    void wrap() {
        QFETCH(QStringList, pool);
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, maxLines);
        QFETCH(Lines, lines);
        FakeClock clock;
        auto engine = makeEngine(TestMode::words(pool.size()), pool, clock);
        engine->setCharsPerLine(10);
        QCOMPARE(engine->words(), pool);
        QCOMPARE(engine->wrapLines(from, maxLines), lines);
    }

    void wrapWidths() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::words(7), basicWords(), clock);
        engine->setCharsPerLine(10);
        QList<qsizetype> widths;
        for (const QList<qsizetype>& line : engine->wrapLines(0, 4)) {
            qsizetype width = -1;
            for (qsizetype index : line) {
                width += engine->displayLength(index) + 1;
            }
            widths.append(width);
        }
        QCOMPARE(widths, (QList<qsizetype>{9, 8, 2}));
    }

    void displayLength_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<qsizetype>>("lengths");
        QTest::newRow("untyped") << "" << QList<qsizetype>{3, 2, 2};
        QTest::newRow("typed short") << "t" << QList<qsizetype>{3, 2, 2};
        QTest::newRow("extra letters") << "theeee" << QList<qsizetype>{6, 2, 2};
        QTest::newRow("past words") << "theee b o" << QList<qsizetype>{5, 2, 2};
    }
    void displayLength() {
        QFETCH(QString, script);
        QFETCH(QList<qsizetype>, lengths);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        play(*engine, script);
        for (qsizetype i = 0; i < lengths.size(); ++i) {
            QCOMPARE(engine->displayLength(i), lengths.at(i));
        }
    }

    void scrollAndCaret_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qsizetype>("top");
        QTest::addColumn<Lines>("visible");
        QTest::addColumn<CaretPosition>("caret");
        // charsPerLine 10; the words cycle "the be of and a to in".
        const Lines fromStart{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
        const Lines fromSecond{{3, 4, 5}, {6, 7, 8}, {9, 10, 11}};
        QTest::newRow("reset") << "" << qsizetype(0) << fromStart << CaretPosition{0, 0};
        QTest::newRow("two letters") << "th" << qsizetype(0) << fromStart << CaretPosition{0, 2};
        QTest::newRow("third word")
            << "the be " << qsizetype(0) << fromStart << CaretPosition{0, 7};
        QTest::newRow("second line")
            << "the be of " << qsizetype(0) << fromStart << CaretPosition{1, 0};
        QTest::newRow("third line scrolls")
            << "the be of and a to " << qsizetype(3) << fromSecond << CaretPosition{1, 0};
        QTest::newRow("extra letters wrap") << "the bexxxxx" << qsizetype(0)
                                            << Lines{{0}, {1, 2}, {3, 4, 5}} << CaretPosition{1, 7};
        QTest::newRow("extra letters fit")
            << "the be of and a toxx" << qsizetype(0) << fromStart << CaretPosition{1, 10};
        QTest::newRow("extra letters scroll")
            << "the be of and a toxxx" << qsizetype(3) << Lines{{3, 4}, {5, 6}, {7, 8, 9}}
            << CaretPosition{1, 5};
        QTest::newRow("back onto the top line")
            << "the be of and a tx <<" << qsizetype(3) << fromSecond << CaretPosition{0, 7};
    }
    void scrollAndCaret() {
        QFETCH(QString, script);
        QFETCH(qsizetype, top);
        QFETCH(Lines, visible);
        QFETCH(CaretPosition, caret);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        engine->setCharsPerLine(10);
        play(*engine, script);
        QCOMPARE(engine->topWordIndex(), top);
        QCOMPARE(visibleIndices(*engine), visible);
        QCOMPARE(engine->caret(), caret);
    }

    void displayWords_data() {
        using L = LetterState;
        QTest::addColumn<QString>("script");
        QTest::addColumn<qsizetype>("index");
        QTest::addColumn<DisplayWord>("word");
        QTest::newRow("untyped") << "" << qsizetype(1)
                                 << makeWord(1, {{"b", L::untyped}, {"e", L::untyped}}, false);
        QTest::newRow("mistyped shows expected")
            << "tx" << qsizetype(0)
            << makeWord(0, {{"t", L::correct}, {"h", L::incorrect}, {"e", L::untyped}}, false);
        QTest::newRow("extra shows typed")
            << "thez" << qsizetype(0)
            << makeWord(0,
                        {{"t", L::correct}, {"h", L::correct}, {"e", L::correct}, {"z", L::extra}},
                        false);
        QTest::newRow("short word keeps tail")
            << "th b" << qsizetype(0)
            << makeWord(0, {{"t", L::correct}, {"h", L::correct}, {"e", L::untyped}}, true);
        QTest::newRow("long word marked")
            << "thee b" << qsizetype(0)
            << makeWord(0,
                        {{"t", L::correct}, {"h", L::correct}, {"e", L::correct}, {"e", L::extra}},
                        true);
        QTest::newRow("right word")
            << "the b" << qsizetype(0)
            << makeWord(0, {{"t", L::correct}, {"h", L::correct}, {"e", L::correct}}, false);
        QTest::newRow("wrong current word unmarked")
            << "the bx" << qsizetype(1)
            << makeWord(1, {{"b", L::correct}, {"e", L::incorrect}}, false);
    }
    void displayWords() {
        QFETCH(QString, script);
        QFETCH(qsizetype, index);
        QFETCH(DisplayWord, word);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        play(*engine, script);
        QCOMPARE(engine->displayWord(index), word);
        QCOMPARE(visibleWord(*engine, index), word);
    }

    void currentWordMarkedAfterFinish_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("hasError");
        QTest::newRow("wrong last word") << "the bx " << true;
        QTest::newRow("short last word") << "the b " << true;
        QTest::newRow("right last word") << "the be" << false;
    }
    void currentWordMarkedAfterFinish() {
        QFETCH(QString, script);
        QFETCH(bool, hasError);
        FakeClock clock;
        auto engine = makeEngine(TestMode::words(2), basicWords(), clock);
        play(*engine, script);
        QCOMPARE(engine->phase(), TestPhase::finished);
        QCOMPARE(visibleWord(*engine, 1).hasError, hasError);
    }

    void charsPerLineRewraps() {
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        QCOMPARE(visibleIndices(*engine).first().size(), 15);
        engine->setCharsPerLine(10);
        QCOMPARE(visibleIndices(*engine), (Lines{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
    }

    void narrowerLineKeepsCurrentWordVisible_data() {
        QTest::addColumn<qsizetype>("narrow");
        QTest::newRow("10") << qsizetype(10);
        QTest::newRow("4") << qsizetype(4);
        QTest::newRow("1") << qsizetype(1);
    }
    void narrowerLineKeepsCurrentWordVisible() {
        QFETCH(qsizetype, narrow);
        FakeClock clock;
        auto engine = makeEngine(TestMode::time(60), basicWords(), clock);
        // Word 16 sits on the second line at width 47.
        for (int i = 0; i < 16; ++i) {
            engine->type(engine->words().at(i) + " ");
        }
        engine->type("o");
        QCOMPARE(engine->caret().line, 1);
        engine->setCharsPerLine(narrow);
        const Lines visible = visibleIndices(*engine);
        const CaretPosition caret = engine->caret();
        QVERIFY(caret.line < visible.size());
        QVERIFY(visible.at(caret.line).contains(16));
        QCOMPARE(caret.line, 1);
        QVERIFY(engine->topWordIndex() <= 16);
    }

    void emptyWordList() {
        FakeClock clock;
        auto engine = std::make_unique<TypingEngine>(
            TestMode::time(15), WordGenerator({}, std::make_unique<SequenceSource>()),
            clock.function());
        play(*engine, "the |<^");
        engine->setCharsPerLine(10);
        QCOMPARE(engine->phase(), TestPhase::idle);
        QCOMPARE(engine->topWordIndex(), 0);
        QVERIFY(engine->visibleLines().isEmpty());
        QCOMPARE(engine->caret(), (CaretPosition{0, 0}));
        QCOMPARE(engine->inputs(), QStringList{QString()});
    }
};

QTEST_GUILESS_MAIN(LayoutTest)
#include "tst_layout.moc"
