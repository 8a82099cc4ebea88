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

    GameController& game() { return *game_; }
    TypingGameView& view() { return *view_; }
    double& now() { return now_; }

    // A few words typed with a wrong letter, a missing one and extra ones; the caret sits lit
    // in the middle of a word.
    static void typeWithMistakes(TypingEngine& engine);

private:
    void playTest();

    double now_ = 1000;
    TypingMetrics metrics_;
    std::unique_ptr<GameController> game_;
    std::unique_ptr<TypingGameView> view_;
};
