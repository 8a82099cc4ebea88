#include "engine/typingengine.h"

#include "engine/graphemes.h"

#include <QThread>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

constexpr qsizetype timeTestInitialWords = 100;
constexpr qsizetype timeTestRefillBelow = 50;
constexpr qsizetype timeTestRefillWords = 50;
constexpr qsizetype maxExtraLetters = 20;
constexpr qsizetype wrappedLines = 4;
constexpr qsizetype shownLines = 3;
constexpr qsizetype scrollLine = 2;
constexpr int tickMilliseconds = 1000;
constexpr double charactersPerWord = 5.0;
constexpr double secondsPerMinute = 60.0;
constexpr double partialSecondThreshold = 0.05;
constexpr double minimumDuration = 0.001;
const QString blank = QStringLiteral(" ");

QStringList normalizedWords(QStringList words) {
    for (QString& word : words) {
        word = Graphemes::normalized(word);
    }
    return words;
}

// The index of the first line holding word `index`, or -1.
qsizetype lineContaining(const QList<QList<qsizetype>>& lines, qsizetype index) {
    for (qsizetype line = 0; line < lines.size(); ++line) {
        if (index >= lines.at(line).first() && index <= lines.at(line).last()) {
            return line;
        }
    }
    return -1;
}

} // namespace

TypingEngine::TypingEngine(TestMode mode, WordGenerator generator, Clock clock, QObject* parent)
    : QObject(parent), m_mode(mode), m_generator(std::move(generator)), m_clock(std::move(clock)) {
    reset();
}

TypingEngine::~TypingEngine() = default;

template <typename T>
void TypingEngine::assign(T& field, const T& value, Change change) {
    if (field == value) {
        return;
    }
    field = value;
    m_changes |= change;
}

void TypingEngine::publish() {
    assign(m_timerText, computeTimerText(), TimerTextChange);
    const quint32 changes = std::exchange(m_changes, 0);
    if (changes & ModeChange) {
        emit modeChanged();
    }
    if (changes & PhaseChange) {
        emit phaseChanged();
    }
    if (changes & WordsChange) {
        emit wordsChanged();
    }
    if (changes & InputsChange) {
        emit inputsChanged();
    }
    if (changes & CurrentIndexChange) {
        emit currentIndexChanged();
    }
    if (changes & TopWordIndexChange) {
        emit topWordIndexChanged();
    }
    if (changes & VisibleLinesChange) {
        emit visibleLinesChanged();
    }
    if (changes & CaretChange) {
        emit caretChanged();
    }
    if (changes & SecondsElapsedChange) {
        emit secondsElapsedChanged();
    }
    if (changes & ResultChange) {
        emit resultChanged();
    }
    if (changes & LastKeystrokeChange) {
        emit lastKeystrokeChanged();
    }
    if (changes & CharsPerLineChange) {
        emit charsPerLineChanged();
    }
    if (changes & TimerTextChange) {
        emit timerTextChanged();
    }
}

void TypingEngine::setMode(TestMode mode) {
    assign(m_mode, mode, ModeChange);
    publish();
}

void TypingEngine::setCharsPerLine(qsizetype charsPerLine) {
    if (charsPerLine == m_charsPerLine) {
        return;
    }
    m_charsPerLine = charsPerLine;
    m_changes |= CharsPerLineChange;
    relayout();
    publish();
}

void TypingEngine::reset() {
    resetState();
    publish();
}

void TypingEngine::resetState() {
    stopTimer();
    ++m_testNumber;
    assign(m_phase, TestPhase::idle, PhaseChange);
    assign(m_result, std::optional<TestResult>(), ResultChange);
    assign(m_secondsElapsed, qint64(0), SecondsElapsedChange);
    assign(m_currentIndex, qsizetype(0), CurrentIndexChange);
    assign(m_topWordIndex, qsizetype(0), TopWordIndexChange);
    assign(m_inputs, QStringList{QString()}, InputsChange);
    m_correctKeystrokes = 0;
    m_incorrectKeystrokes = 0;
    m_keystrokesThisSecond = 0;
    m_errorsThisSecond = 0;
    m_wpmHistory.clear();
    m_rawHistory.clear();
    m_errorHistory.clear();
    m_lockedCorrectChars = 0;
    m_layoutIsFresh = false;
    m_generator.recent.clear();
    // A words test always has at least one word, so that there is a current word to type.
    const qsizetype count =
        m_mode.isWords() ? qMax<qsizetype>(m_mode.amount(), 1) : timeTestInitialWords;
    assign(m_words, normalizedWords(m_generator.next(count)), WordsChange);
    relayout();
}

void TypingEngine::type(const QString& text) {
    const quint64 test = m_testNumber;
    const QStringList characters = Graphemes::split(Graphemes::normalized(text));
    for (const QString& character : characters) {
        // A finish callback that starts a new test takes the rest of the text with the old one.
        if (m_testNumber != test) {
            break;
        }
        typeCharacter(character);
    }
    publish();
}

void TypingEngine::typeCharacter(const QString& character) {
    if (m_phase == TestPhase::finished) {
        return;
    }
    if (character == blank) {
        space();
        return;
    }
    if (m_currentIndex >= m_words.size()) {
        return;
    }
    if (m_phase == TestPhase::idle) {
        start();
    }
    const QString& word = m_words.at(m_currentIndex);
    const QString& typed = m_inputs.at(m_currentIndex);
    const qsizetype wordLength = Graphemes::count(word);
    const qsizetype typedLength = Graphemes::count(typed);
    const qsizetype limit = qMin(qMax(m_charsPerLine, wordLength), wordLength + maxExtraLetters);
    if (typedLength >= limit) {
        return;
    }
    const bool correct =
        typedLength < wordLength && Graphemes::split(word).at(typedLength) == character;
    registerKeystroke(correct);
    setCurrentInput(Graphemes::normalized(typed + character));
    if (m_mode.isWords() && isLastWord() && m_inputs.at(m_currentIndex) == word) {
        finish();
        return;
    }
    relayout();
}

void TypingEngine::space() {
    if (m_phase != TestPhase::running) {
        return;
    }
    const QString& typed = m_inputs.at(m_currentIndex);
    if (typed.isEmpty()) {
        return;
    }
    registerKeystroke(typed == m_words.at(m_currentIndex));
    if (m_mode.isWords() && isLastWord()) {
        finish();
        return;
    }
    m_lockedCorrectChars += lockedWordCredit(m_currentIndex);
    m_inputs.append(QString());
    m_changes |= InputsChange;
    assign(m_currentIndex, m_currentIndex + 1, CurrentIndexChange);
    if (m_mode.isTime() && m_words.size() - m_currentIndex < timeTestRefillBelow) {
        m_words += normalizedWords(m_generator.next(timeTestRefillWords));
        m_changes |= WordsChange;
    }
    relayout();
}

void TypingEngine::backspace() {
    if (m_phase != TestPhase::running) {
        return;
    }
    assign(m_lastKeystroke, m_clock(), LastKeystrokeChange);
    const QString& typed = m_inputs.at(m_currentIndex);
    if (!typed.isEmpty()) {
        setCurrentInput(Graphemes::withoutLast(typed));
    } else if (canReturnToPreviousWord()) {
        returnToPreviousWord();
    }
    relayout();
    publish();
}

void TypingEngine::deleteWord() {
    if (m_phase != TestPhase::running) {
        return;
    }
    assign(m_lastKeystroke, m_clock(), LastKeystrokeChange);
    if (!m_inputs.at(m_currentIndex).isEmpty()) {
        setCurrentInput(QString());
    } else if (canReturnToPreviousWord()) {
        returnToPreviousWord();
        setCurrentInput(QString());
    }
    relayout();
    publish();
}

bool TypingEngine::canReturnToPreviousWord() const {
    const qsizetype previous = m_currentIndex - 1;
    return previous >= 0 && previous >= m_topWordIndex &&
           m_inputs.at(previous) != m_words.at(previous);
}

void TypingEngine::returnToPreviousWord() {
    m_inputs.removeLast();
    m_changes |= InputsChange;
    assign(m_currentIndex, m_currentIndex - 1, CurrentIndexChange);
    m_lockedCorrectChars -= lockedWordCredit(m_currentIndex);
}

void TypingEngine::setCurrentInput(const QString& text) {
    QString& typed = m_inputs[m_currentIndex];
    if (typed == text) {
        return;
    }
    typed = text;
    m_changes |= InputsChange;
}

void TypingEngine::tick() {
    if (m_phase != TestPhase::running) {
        return;
    }
    assign(m_secondsElapsed, m_secondsElapsed + 1, SecondsElapsedChange);
    recordSecond(1.0);
    if (m_mode.isTime() && m_secondsElapsed >= m_mode.amount()) {
        finish();
        return;
    }
    publish();
}

void TypingEngine::start() {
    assign(m_phase, TestPhase::running, PhaseChange);
    m_startTime = m_clock();
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(tickMilliseconds);
    connect(timer, &QTimer::timeout, this, [this] {
        Q_ASSERT(QThread::currentThread() == thread());
        tick();
    });
    timer->start();
    m_timer = timer;
}

void TypingEngine::stopTimer() {
    if (m_timer) {
        // The timer may be the one whose timeout is being handled: stop it now, free it later.
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void TypingEngine::registerKeystroke(bool correct) {
    assign(m_lastKeystroke, m_clock(), LastKeystrokeChange);
    ++m_keystrokesThisSecond;
    if (correct) {
        ++m_correctKeystrokes;
    } else {
        ++m_incorrectKeystrokes;
        ++m_errorsThisSecond;
    }
}

void TypingEngine::recordSecond(double duration) {
    const double wpm = m_secondsElapsed >= 1
                           ? static_cast<double>(correctCharsSoFar(false)) / charactersPerWord *
                                 secondsPerMinute / static_cast<double>(m_secondsElapsed)
                           : 0.0;
    m_wpmHistory.append(wpm);
    const double raw = duration > 0 ? static_cast<double>(m_keystrokesThisSecond) /
                                          charactersPerWord * secondsPerMinute / duration
                                    : 0.0;
    m_rawHistory.append(raw);
    m_errorHistory.append(m_errorsThisSecond);
    m_keystrokesThisSecond = 0;
    m_errorsThisSecond = 0;
}

void TypingEngine::finish() {
    stopTimer();
    double duration = 0;
    if (m_mode.isTime()) {
        // The last tick has taken the last sample.
        duration = static_cast<double>(m_mode.amount());
    } else {
        const double elapsed = qMax(minimumDuration, m_clock() - m_startTime);
        const double partial = elapsed - static_cast<double>(m_secondsElapsed);
        if (partial > partialSecondThreshold || m_rawHistory.isEmpty()) {
            assign(m_secondsElapsed, static_cast<qint64>(std::ceil(elapsed)), SecondsElapsedChange);
            recordSecond(qMax(minimumDuration, partial));
            m_wpmHistory.last() = static_cast<double>(correctCharsSoFar(true)) / charactersPerWord *
                                  secondsPerMinute / elapsed;
        }
        duration = elapsed;
    }
    assign(m_phase, TestPhase::finished, PhaseChange);
    assign(m_result, std::optional<TestResult>(computeResult(duration)), ResultChange);
    relayout();
    publish();
    if (onFinish) {
        onFinish();
    }
}

qint64 TypingEngine::lockedWordCredit(qsizetype index) const {
    const QString& word = m_words.at(index);
    return m_inputs.at(index) == word ? Graphemes::count(word) + 1 : 0;
}

qint64 TypingEngine::correctCharsSoFar(bool finished) const {
    if (m_currentIndex >= m_words.size()) {
        return m_lockedCorrectChars;
    }
    const QString& word = m_words.at(m_currentIndex);
    const QString& typed = m_inputs.at(m_currentIndex);
    qint64 current = 0;
    if (finished) {
        current = typed == word ? Graphemes::count(word) : 0;
    } else {
        current = Graphemes::startsWith(word, typed) ? Graphemes::count(typed) : 0;
    }
    return m_lockedCorrectChars + current;
}

TestResult TypingEngine::computeResult(double seconds) const {
    TestResult result;
    const bool lastWordExact = m_mode.isWords() && m_currentIndex < m_words.size() &&
                               m_inputs.at(m_currentIndex) == m_words.at(m_currentIndex);
    const qint64 net = correctCharsSoFar(lastWordExact);

    qint64 typedChars = 0;
    const qsizetype last = qMin(m_currentIndex, m_words.size() - 1);
    for (qsizetype i = 0; i <= last; ++i) {
        const QStringList typed = Graphemes::split(m_inputs.at(i));
        const QStringList word = Graphemes::split(m_words.at(i));
        typedChars += typed.size();
        for (qsizetype p = 0; p < typed.size(); ++p) {
            if (p >= word.size()) {
                ++result.extraChars;
            } else if (typed.at(p) == word.at(p)) {
                ++result.correctChars;
            } else {
                ++result.incorrectChars;
            }
        }
        if (i < m_currentIndex && word.size() > typed.size()) {
            result.missedChars += word.size() - typed.size();
        }
    }
    // One space for every word the user moved past.
    const qint64 rawChars = typedChars + m_currentIndex;

    const qint64 keystrokes = m_correctKeystrokes + m_incorrectKeystrokes;
    result.accuracy = keystrokes >= 1 ? static_cast<double>(m_correctKeystrokes) /
                                            static_cast<double>(keystrokes) * 100.0
                                      : 0.0;
    const double minutes = seconds / secondsPerMinute;
    result.wpm = static_cast<double>(net) / charactersPerWord / minutes;
    result.raw = static_cast<double>(rawChars) / charactersPerWord / minutes;
    if (!std::isfinite(result.wpm)) {
        result.wpm = 0;
    }
    if (!std::isfinite(result.raw)) {
        result.raw = 0;
    }
    result.consistency = consistency(m_rawHistory);
    result.seconds = seconds;
    result.mode = m_mode;
    result.wpmHistory = m_wpmHistory;
    result.rawHistory = m_rawHistory;
    result.errorHistory = m_errorHistory;
    return result;
}

double TypingEngine::consistency(const QList<double>& values) {
    if (values.isEmpty()) {
        return 0;
    }
    if (values.size() == 1) {
        return 100;
    }
    const auto n = static_cast<double>(values.size());
    double sum = 0;
    for (double x : values) {
        sum += x;
    }
    const double mean = sum / n;
    if (!(mean > 0)) {
        return 0;
    }
    double squares = 0;
    for (double x : values) {
        squares += (x - mean) * (x - mean);
    }
    const double deviation = std::sqrt(squares / n);
    const double v = deviation / mean;
    const double y = v + std::pow(v, 3) / 3 + std::pow(v, 5) / 5;
    return (1 - std::tanh(y)) * 100;
}

QString TypingEngine::computeTimerText() const {
    const qint64 amount = m_mode.amount();
    if (m_mode.isTime()) {
        return QString::number(qMax<qint64>(amount - m_secondsElapsed, 0));
    }
    return QString::number(qMin<qint64>(amount, m_currentIndex)) + QLatin1Char('/') +
           QString::number(amount);
}

qsizetype TypingEngine::displayLength(qsizetype of) const {
    if (of < 0 || of >= m_words.size()) {
        return 0;
    }
    const qsizetype length = Graphemes::count(m_words.at(of));
    if (of > m_currentIndex || of >= m_inputs.size()) {
        return length;
    }
    return qMax(length, Graphemes::count(m_inputs.at(of)));
}

DisplayWord TypingEngine::displayWord(qsizetype at) const {
    DisplayWord display;
    display.index = at;
    if (at < 0 || at >= m_words.size()) {
        return display;
    }
    const QStringList word = Graphemes::split(m_words.at(at));
    if (at > m_currentIndex || at >= m_inputs.size()) {
        display.letters.reserve(word.size());
        for (const QString& character : word) {
            display.letters.append({character, LetterState::untyped});
        }
        return display;
    }
    const QStringList typed = Graphemes::split(m_inputs.at(at));
    const qsizetype length = qMax(word.size(), typed.size());
    display.letters.reserve(length);
    for (qsizetype p = 0; p < length; ++p) {
        if (p < typed.size() && p < word.size()) {
            const bool match = typed.at(p) == word.at(p);
            display.letters.append(
                {word.at(p), match ? LetterState::correct : LetterState::incorrect});
        } else if (p < typed.size()) {
            display.letters.append({typed.at(p), LetterState::extra});
        } else {
            display.letters.append({word.at(p), LetterState::untyped});
        }
    }
    const bool differs = m_inputs.at(at) != m_words.at(at);
    display.hasError = at < m_currentIndex ? differs : (m_phase == TestPhase::finished && differs);
    return display;
}

QList<QList<qsizetype>> TypingEngine::wrapLines(qsizetype from, qsizetype maxLines) const {
    QList<QList<qsizetype>> lines;
    from = qMax<qsizetype>(from, 0);
    if (from >= m_words.size() || maxLines < 1) {
        return lines;
    }
    QList<qsizetype> line;
    qsizetype width = 0;
    for (qsizetype i = from; i < m_words.size(); ++i) {
        const qsizetype length = displayLength(i);
        // One cell is the blank between two words.
        if (!line.isEmpty() && width + 1 + length <= m_charsPerLine) {
            line.append(i);
            width += 1 + length;
            continue;
        }
        if (!line.isEmpty()) {
            lines.append(line);
            if (lines.size() == maxLines) {
                return lines;
            }
        }
        // The first word of a line is always placed, however long it is.
        line = {i};
        width = length;
    }
    if (!line.isEmpty()) {
        lines.append(line);
    }
    return lines;
}

void TypingEngine::relayout() {
    if (m_words.isEmpty()) {
        return;
    }
    qsizetype top = m_topWordIndex;
    QList<QList<qsizetype>> lines = wrapLines(top, wrappedLines);
    qsizetype found = lineContaining(lines, m_currentIndex);
    // A narrower line can push the current word below the wrapped lines; move down two lines at
    // a time (only over words the user has passed) until it is among them again.
    while (found < 0 && lines.size() > scrollLine && m_currentIndex > lines.last().last()) {
        top = lines.at(scrollLine).first();
        lines = wrapLines(top, wrappedLines);
        found = lineContaining(lines, m_currentIndex);
    }
    // Once the current word reaches the third line, its line becomes the second one.
    if (found >= scrollLine) {
        top = lines.at(found - 1).first();
        lines = wrapLines(top, wrappedLines);
        found = lineContaining(lines, m_currentIndex);
    }
    assign(m_topWordIndex, top, TopWordIndexChange);
    if (lines.size() > shownLines) {
        lines.resize(shownLines);
    }

    // A word's display changes only while it is the current word (its typed text, its place
    // relative to the current word, the phase): every other word shown last time is reused.
    QList<const DisplayWord*> shown;
    if (m_layoutIsFresh) {
        for (const DisplayLine& line : std::as_const(m_visibleLines)) {
            for (const DisplayWord& word : line) {
                shown.append(&word);
            }
        }
    }
    const qsizetype firstShown = shown.isEmpty() ? 0 : shown.first()->index;
    DisplayLines visible;
    visible.reserve(lines.size());
    for (const QList<qsizetype>& line : std::as_const(lines)) {
        DisplayLine display;
        display.reserve(line.size());
        for (qsizetype index : line) {
            const qsizetype position = index - firstShown;
            const bool reusable = index != m_currentIndex && index != m_layoutCurrentIndex &&
                                  position >= 0 && position < shown.size();
            display.append(reusable ? *shown.at(position) : displayWord(index));
        }
        visible.append(std::move(display));
    }
    assign(m_visibleLines, visible, VisibleLinesChange);
    m_layoutCurrentIndex = m_currentIndex;
    m_layoutIsFresh = true;

    if (found < 0 || found >= lines.size()) {
        return;
    }
    qsizetype column = 0;
    for (qsizetype index : lines.at(found)) {
        if (index == m_currentIndex) {
            break;
        }
        column += displayLength(index) + 1;
    }
    column += Graphemes::count(m_inputs.at(m_currentIndex));
    assign(m_caret, CaretPosition{found, column}, CaretChange);
}
