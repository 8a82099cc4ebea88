#include "game/preview/gamescenes.h"

#include "engine/seededrandomsource.h"
#include "engine/wordgenerator.h"
#include "engine/wordlist.h"
#include "game/caretview.h"
#include "game/gamecontroller.h"
#include "game/typinggameview.h"
#include "game/wordsview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVariantAnimation>

namespace {

constexpr quint64 seed = 20;

// Lets the controller's cross-fade run its course in real time.
void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

} // namespace

GameScenes::GameScenes(Scene scene, AccountModel* account)
    : m_metrics(fontSize)
    , m_game(std::make_unique<GameController>(
          WordGenerator(WordList::english200(), std::make_unique<SeededRandomSource>(seed)),
          [this] { return m_now; })) {
    // The mode is set on the engine directly: the controller would store it as the user's.
    m_game->engine()->setMode(TestMode::time(15));
    m_game->engine()->reset();
    m_view = std::make_unique<TypingGameView>(m_game.get(), account, m_metrics, BubbleActions{},
                                              nullptr, [this] { return m_now; });
    m_view->resize(m_view->sizeHint());
    m_view->setActive(true);
    switch (scene) {
    case Scene::idle:
        m_now = 1000.0; // a whole second: the caret is fully lit
        break;
    case Scene::running:
        typeWithMistakes(*m_game->engine());
        break;
    case Scene::results:
        playTest();
        settle(2 * GameController::fadeMs + 100);
        break;
    }
    // Pictures show the settled screen: every fade and count at its end.
    for (auto* animation : m_view->findChildren<QVariantAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() == 1) {
            animation->setCurrentTime(animation->duration());
        }
    }
    m_view->wordsView()->caretView()->advanceFrame();
}

GameScenes::~GameScenes() = default;

void GameScenes::typeWithMistakes(TypingEngine& engine) {
    const QStringList& words = engine.words();
    // Right, one wrong letter, one letter short, two extra letters, right, half a word.
    const QStringList typed{words[0],
                            words[1].left(words[1].size() - 1) + QStringLiteral("q"),
                            words[2].left(words[2].size() - 1),
                            words[3] + QStringLiteral("xy"),
                            words[4],
                            words[5].left(2)};
    for (qsizetype i = 0; i < typed.size(); ++i) {
        for (const QChar c : typed[i]) {
            engine.type(QString(c));
        }
        if (i + 1 < typed.size()) {
            engine.type(QStringLiteral(" "));
        }
    }
}

// Fifteen seconds of typing at a varying pace, with mistakes in a few seconds.
void GameScenes::playTest() {
    TypingEngine& engine = *m_game->engine();
    const QList<int> wordsPerSecond{1, 2, 1, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 1, 2};
    const QList<int> mistakes{0, 1, 0, 0, 2, 0, 0, 1, 0, 0, 0, 3, 0, 0, 1};
    for (int second = 0; second < 15 && engine.phase() != TestPhase::finished; ++second) {
        for (int w = 0; w < wordsPerSecond[second]; ++w) {
            const QString word = engine.words()[engine.currentIndex()];
            for (qsizetype i = 0; i < word.size(); ++i) {
                const bool wrong = w == 0 && i == 0 && mistakes[second] > 0;
                engine.type(wrong ? QStringLiteral("z") : QString(word[i]));
                if (wrong && mistakes[second] > 1) {
                    for (int extra = 1; extra < mistakes[second]; ++extra) {
                        engine.type(QStringLiteral("z"));
                        engine.backspace();
                    }
                }
                if (wrong) {
                    engine.backspace();
                    engine.type(QString(word[i]));
                }
            }
            engine.type(QStringLiteral(" "));
        }
        m_now += 1;
        engine.tick();
    }
}
