#include "game/gamecontroller.h"

#include "game/pointerhider.h"
#include "ui/easing.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVariantAnimation>

namespace {

const QString modeKindKey = QStringLiteral("modeKind");
const QString modeAmountKey = QStringLiteral("modeAmount");

QSettings settings() {
    return QSettings(QStringLiteral("Keyglide"), QStringLiteral("Keyglide"));
}

bool isSingleCharacter(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    return graphemes.toNextBoundary() == text.size();
}

// Keys that only change what other keys mean, or toggle a lock. Qt reports them as key presses of
// their own, but to the player they are not "the next key".
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

GameController::GameController(WordGenerator generator, TypingEngine::Clock clock, QObject* parent)
    : QObject(parent)
    , m_engine(new TypingEngine(savedMode(), std::move(generator), std::move(clock), this))
    , m_pointer(new PointerHider(this))
    , m_opacityAnimation(new QVariantAnimation(this)) {
    m_opacityAnimation->setDuration(fadeMs);
    m_opacityAnimation->setEasingCurve(Easing::easeOut());
    connect(m_opacityAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setContentOpacity(value.toDouble()); });
    m_engine->onFinish = [self = QPointer(this)] {
        if (self) {
            self->testFinished();
        }
    };
}

GameController::~GameController() {
    // The engine outlives this body as a child; it must not call back into a half-destroyed
    // controller.
    m_engine->onFinish = nullptr;
}

bool GameController::handle(const QKeyEvent& event) {
    if (isModifierKey(event.key())) {
        return false; // an armed Tab stays armed, and the key is left to others
    }
    // A Tab arms only the very next key press, whatever it is.
    const bool wasArmed = m_tabArmed;
    m_tabArmed = false;

    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (wasArmed) {
            restart();
        }
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift-Tab
        m_tabArmed = true;
        return true;
    case Qt::Key_Backspace:
        if (!m_showingResults) {
            if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
                m_engine->deleteWord();
            } else {
                m_engine->backspace();
            }
        }
        return true;
    case Qt::Key_Escape:
        if (onClose) {
            onClose();
        }
        return true;
    default:
        return handleCharacter(event);
    }
}

bool GameController::handleCharacter(const QKeyEvent& event) {
    // Ctrl and Super combinations are shortcuts for someone else; Alt and Shift just type.
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        return false;
    }
    // Between the end of a test and the results, and on the results, typing goes nowhere.
    if (m_showingResults || m_engine->phase() == TestPhase::finished) {
        return true;
    }
    const QString text = event.text();
    if (!isSingleCharacter(text)) {
        return true; // dead keys, navigation keys, input composed of several characters
    }
    if (isTypeable(text)) {
        m_pointer->hideUntilMouseMoves();
        m_engine->type(text);
    }
    return true;
}

bool GameController::isTypeable(const QString& character) {
    const QList<uint> scalars = character.toUcs4();
    if (scalars.isEmpty()) {
        return false;
    }
    const char32_t first = scalars.first();
    if (first == U' ') {
        return true;
    }
    // Private-use codes are what some platforms report for arrow, function and editing keys.
    if (QChar::category(first) == QChar::Other_Control || (first >= 0xF700 && first <= 0xF8FF)) {
        return false;
    }
    return !QChar::isSpace(first);
}

void GameController::restart() {
    fade([](GameController& game) {
        game.setShowingResults(false);
        game.m_engine->reset();
    });
}

void GameController::setMode(const TestMode& mode) {
    if (mode == m_engine->mode() && !m_showingResults && m_engine->phase() == TestPhase::idle) {
        return;
    }
    setSavedMode(mode);
    fade([mode](GameController& game) {
        game.setShowingResults(false);
        game.m_engine->setMode(mode);
        game.m_engine->reset();
    });
}

void GameController::resetIfRunning() {
    if (m_engine->phase() != TestPhase::running) {
        return;
    }
    ++m_transitionID; // a pending swap and its fade-in no longer apply
    m_opacityAnimation->stop();
    setContentOpacity(1.0);
    setShowingResults(false);
    m_engine->reset();
}

void GameController::fade(Swap swap) {
    const qint64 id = ++m_transitionID;
    animateOpacity(0.0);
    // Scheduled with this controller as context: the step is dropped if it is destroyed.
    QTimer::singleShot(fadeMs, this, [this, id, swap = std::move(swap)] {
        if (m_transitionID != id) {
            return; // superseded: neither swap nor fade back in
        }
        swap(*this);
        animateOpacity(1.0);
    });
}

void GameController::revealResults() {
    fade([](GameController& game) { game.setShowingResults(true); });
}

void GameController::testFinished() {
    if (const auto& result = m_engine->result(); result && onResult) {
        onResult(*result);
    }
    revealResults();
}

void GameController::animateOpacity(double to) {
    m_opacityAnimation->stop();
    m_opacityAnimation->setStartValue(m_contentOpacity);
    m_opacityAnimation->setEndValue(to);
    m_opacityAnimation->start();
}

void GameController::setContentOpacity(double opacity) {
    if (opacity == m_contentOpacity) {
        return;
    }
    m_contentOpacity = opacity;
    emit contentOpacityChanged();
}

void GameController::setShowingResults(bool showing) {
    if (showing == m_showingResults) {
        return;
    }
    m_showingResults = showing;
    emit showingResultsChanged();
}

TestMode GameController::savedMode() {
    const QSettings store = settings();
    const QVariant kind = store.value(modeKindKey);
    const qint64 amount = store.value(modeAmountKey, 0).toLongLong();
    if (!kind.isValid()) {
        return TestMode::time(15);
    }
    const QString name = kind.toString();
    if (name == QLatin1String("words") && TestMode::wordOptions().contains(amount)) {
        return TestMode::words(amount);
    }
    if (name == QLatin1String("time")) {
        return TestMode::timeOptions().contains(amount) ? TestMode::time(amount)
                                                        : TestMode::time(15);
    }
    return TestMode::time(15);
}

void GameController::setSavedMode(const TestMode& mode) {
    QSettings store = settings();
    store.setValue(modeKindKey, mode.kindName());
    store.setValue(modeAmountKey, mode.amount());
}
