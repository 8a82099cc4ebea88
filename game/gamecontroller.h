#pragma once

#include "engine/monotonicclock.h"
#include "engine/testmode.h"
#include "engine/testresult.h"
#include "engine/typingengine.h"
#include "engine/wordgenerator.h"

#include <QObject>

#include <functional>

class PointerHider;
class QKeyEvent;
class QVariantAnimation;

// Stands between the bubble and the typing engine: turns key presses into engine operations,
// remembers the chosen mode across launches ("modeKind", "modeAmount") and cross-fades the game
// screen's content when a test restarts, the mode changes or the results appear.
class GameController : public QObject {
    Q_OBJECT
    Q_PROPERTY(double contentOpacity READ contentOpacity NOTIFY contentOpacityChanged)
    Q_PROPERTY(bool showingResults READ showingResults NOTIFY showingResultsChanged)

public:
    // Each half of a cross-fade.
    static constexpr int fadeMs = 125;

    // An engine in the saved mode. The generator and clock are the application's unless given.
    explicit GameController(WordGenerator generator = WordGenerator(),
                            TypingEngine::Clock clock = monotonicSeconds,
                            QObject* parent = nullptr);
    ~GameController() override;

    TypingEngine* engine() const { return m_engine; }
    double contentOpacity() const { return m_contentOpacity; }
    bool showingResults() const { return m_showingResults; }

    // A key press on the game screen. Returns false when it is not the game's (Ctrl or Super
    // shortcuts, a modifier pressed alone) and should be dispatched normally.
    bool handle(const QKeyEvent& event);

    // A new test in the current mode, with a cross-fade.
    void restart();
    // Switches to `mode` and stores it; the current mode restarts unless the test is idle.
    void setMode(const TestMode& mode);
    // Abandons a running test at once, without animation.
    void resetIfRunning();

    // The mode stored by the last setMode, or time 15 when nothing valid is stored.
    static TestMode savedMode();
    static void setSavedMode(const TestMode& mode);

    // Whether a key's text is something to type: a space, or one visible character.
    static bool isTypeable(const QString& character);

    // Escape was pressed.
    std::function<void()> onClose;
    // A test finished with a result; called before the results are revealed.
    std::function<void(const TestResult&)> onResult;

signals:
    void contentOpacityChanged();
    void showingResultsChanged();

private:
    using Swap = std::function<void(GameController&)>;

    void fade(Swap swap);
    void revealResults();
    void testFinished();
    void animateOpacity(double to);
    void setContentOpacity(double opacity);
    void setShowingResults(bool showing);
    bool handleCharacter(const QKeyEvent& event);

    TypingEngine* m_engine;
    PointerHider* m_pointer;
    QVariantAnimation* m_opacityAnimation;
    double m_contentOpacity = 1.0;
    bool m_showingResults = false;
    bool m_tabArmed = false;
    qint64 m_transitionID = 0;
};
