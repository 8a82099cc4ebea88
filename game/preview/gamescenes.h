#pragma once

#include "engine/typingengine.h"
#include "ui/typingmetrics.h"

#include <memory>

class AccountModel;
class GameController;
class TypingGameView;

// The game screen in a known state, on a hand-moved clock and a seeded word list, for the
// preview's screenshots and the benchmarks: idle, running with mistakes and extra letters, or
// showing the results of a 15-second test.
class GameScenes {
public:
    enum class Scene { idle, running, results };

    static constexpr double fontSize = 26;

    explicit GameScenes(Scene scene, AccountModel* account = nullptr);
    ~GameScenes();

    GameController& game() { return *m_game; }
    TypingGameView& view() { return *m_view; }
    double& now() { return m_now; }

    // A few words typed with a wrong letter, a missing one and extra ones; the caret sits lit
    // in the middle of a word.
    static void typeWithMistakes(TypingEngine& engine);

private:
    void playTest();

    double m_now = 1000;
    TypingMetrics m_metrics;
    std::unique_ptr<GameController> m_game;
    std::unique_ptr<TypingGameView> m_view;
};
