#pragma once

#include "engine/caretposition.h"
#include "engine/displayword.h"
#include "engine/monotonicclock.h"
#include "engine/testmode.h"
#include "engine/testphase.h"
#include "engine/testresult.h"
#include "engine/wordgenerator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QTimer;

// Runs one typing test at a time: takes typed characters and editing commands, keeps time,
// samples speed once a second, lays the visible words out in lines of character cells and
// computes the result. Every property notifies only when its value changes.
class TypingEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(TestMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(TestPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QStringList words READ words NOTIFY wordsChanged)
    Q_PROPERTY(QStringList inputs READ inputs NOTIFY inputsChanged)
    Q_PROPERTY(qsizetype currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(qsizetype topWordIndex READ topWordIndex NOTIFY topWordIndexChanged)
    Q_PROPERTY(DisplayLines visibleLines READ visibleLines NOTIFY visibleLinesChanged)
    Q_PROPERTY(CaretPosition caret READ caret NOTIFY caretChanged)
    Q_PROPERTY(qint64 secondsElapsed READ secondsElapsed NOTIFY secondsElapsedChanged)
    Q_PROPERTY(std::optional<TestResult> result READ result NOTIFY resultChanged)
    Q_PROPERTY(double lastKeystroke READ lastKeystroke NOTIFY lastKeystrokeChanged)
    Q_PROPERTY(
        qsizetype charsPerLine READ charsPerLine WRITE setCharsPerLine NOTIFY charsPerLineChanged)
    Q_PROPERTY(QString timerText READ timerText NOTIFY timerTextChanged)

public:
    using Clock = std::function<double()>;

    static constexpr qsizetype initialCharsPerLine = 47;

    // Starts with a fresh test (reset). The clock is the engine's only source of time.
    explicit TypingEngine(TestMode mode, WordGenerator generator = WordGenerator(),
                          Clock clock = monotonicSeconds, QObject* parent = nullptr);
    ~TypingEngine() override;

    TestMode mode() const { return m_mode; }
    // Does not reset the test by itself.
    void setMode(TestMode mode);
    TestPhase phase() const { return m_phase; }
    const QStringList& words() const { return m_words; }
    // Typed text per word up to the current one; always currentIndex + 1 entries.
    const QStringList& inputs() const { return m_inputs; }
    qsizetype currentIndex() const { return m_currentIndex; }
    qsizetype topWordIndex() const { return m_topWordIndex; }
    const DisplayLines& visibleLines() const { return m_visibleLines; }
    CaretPosition caret() const { return m_caret; }
    qint64 secondsElapsed() const { return m_secondsElapsed; }
    const std::optional<TestResult>& result() const { return m_result; }
    // Clock reading of the last counted keystroke, backspace or word deletion.
    double lastKeystroke() const { return m_lastKeystroke; }
    qsizetype charsPerLine() const { return m_charsPerLine; }
    // A different value re-lays the text out at once.
    void setCharsPerLine(qsizetype charsPerLine);
    // Remaining seconds of a time test, or "typed/total" of a words test.
    QString timerText() const { return m_timerText; }

    const QList<double>& wpmHistory() const { return m_wpmHistory; }
    const QList<double>& rawHistory() const { return m_rawHistory; }
    const QList<qint64>& errorHistory() const { return m_errorHistory; }

    // Discards the current test and draws a new one in the current mode.
    void reset();
    // Typed text, normalised to NFC and taken one character (grapheme cluster) at a time;
    // a single blank is the space bar.
    void type(const QString& text);
    void backspace();
    void deleteWord();
    // One second of the running test; driven by the engine's own timer.
    void tick();

    // The result of the current state for a test that lasted `seconds`; changes nothing.
    TestResult computeResult(double seconds) const;
    // 0 to 100: how steady the values are about their mean.
    static double consistency(const QList<double>& values);

    // Layout in character cells.
    qsizetype displayLength(qsizetype of) const;
    DisplayWord displayWord(qsizetype at) const;
    QList<QList<qsizetype>> wrapLines(qsizetype from, qsizetype maxLines) const;

    // Called once after each test finishes, when the result and the final layout are published.
    std::function<void()> onFinish;

signals:
    void modeChanged();
    void phaseChanged();
    void wordsChanged();
    void inputsChanged();
    void currentIndexChanged();
    void topWordIndexChanged();
    void visibleLinesChanged();
    void caretChanged();
    void secondsElapsedChanged();
    void resultChanged();
    void lastKeystrokeChanged();
    void charsPerLineChanged();
    void timerTextChanged();

private:
    enum Change : quint32 {
        ModeChange = 1U << 0,
        PhaseChange = 1U << 1,
        WordsChange = 1U << 2,
        InputsChange = 1U << 3,
        CurrentIndexChange = 1U << 4,
        TopWordIndexChange = 1U << 5,
        VisibleLinesChange = 1U << 6,
        CaretChange = 1U << 7,
        SecondsElapsedChange = 1U << 8,
        ResultChange = 1U << 9,
        LastKeystrokeChange = 1U << 10,
        CharsPerLineChange = 1U << 11,
        TimerTextChange = 1U << 12,
    };

    template <typename T>
    void assign(T& field, const T& value, Change change);
    // Emits the change signals collected since the last call, in declaration order.
    void publish();

    void resetState();
    void typeCharacter(const QString& character);
    void space();
    void start();
    void stopTimer();
    void registerKeystroke(bool correct);
    void recordSecond(double duration);
    void finish();
    bool canReturnToPreviousWord() const;
    void returnToPreviousWord();
    void setCurrentInput(const QString& text);
    qint64 correctCharsSoFar(bool finished) const;
    qint64 lockedWordCredit(qsizetype index) const;
    QString computeTimerText() const;
    void relayout();
    bool isLastWord() const { return m_words.size() == m_currentIndex + 1; }

    TestMode m_mode;
    TestPhase m_phase = TestPhase::idle;
    QStringList m_words;
    QStringList m_inputs{QString()};
    qsizetype m_currentIndex = 0;
    qsizetype m_topWordIndex = 0;
    DisplayLines m_visibleLines;
    CaretPosition m_caret;
    qint64 m_secondsElapsed = 0;
    std::optional<TestResult> m_result;
    double m_lastKeystroke = 0;
    qsizetype m_charsPerLine = initialCharsPerLine;
    QString m_timerText;
    WordGenerator m_generator;
    double m_startTime = 0;
    QPointer<QTimer> m_timer;
    Clock m_clock;
    qint64 m_correctKeystrokes = 0;
    qint64 m_incorrectKeystrokes = 0;
    qint64 m_keystrokesThisSecond = 0;
    qint64 m_errorsThisSecond = 0;
    QList<double> m_wpmHistory;
    QList<double> m_rawHistory;
    QList<qint64> m_errorHistory;

    // Correct characters earned by the words before the current one (each word and its space
    // when typed exactly); those words only change when the user returns into one of them.
    qint64 m_lockedCorrectChars = 0;
    // The current word at the last re-layout, and whether the shown words still belong to the
    // current test's words (reused by the next re-layout).
    qsizetype m_layoutCurrentIndex = 0;
    bool m_layoutIsFresh = false;
    // Counts resets, so that a callback that starts a new test stops the rest of a typed text.
    quint64 m_testNumber = 0;
    quint32 m_changes = 0;
};
