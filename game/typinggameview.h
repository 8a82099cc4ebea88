#pragma once

#include "engine/typingengine.h"
#include "ui/bubbleactions.h"
#include "ui/typingmetrics.h"

#include <QPointer>
#include <QWidget>

class AccountModel;
class GameController;
class KeyHints;
class ModeBar;
class OpacityFade;
class ResultsView;
class SubLink;
class WordsHeader;
class WordsView;

// The game screen: the mode bar, the leaderboard link and the account button on top; the words
// with their header and caret, or the results, in the middle; the keyboard hints below. The top
// row and the hints fade away while a test runs; the middle follows the game controller's
// cross-fade. Keys never pass through here: the panel hands them to the game controller.
class TypingGameView : public QWidget {
    Q_OBJECT

public:
    static constexpr double topRowHeight = 30;
    static constexpr double contentHeight = 196;
    static constexpr double wordsPadding = 12;
    static constexpr double resultsPadding = 4;
    static constexpr double headerSpacing = 4;
    static constexpr double hintsPadding = 16;
    static constexpr double leaderboardLinkSize = 11.5;
    static constexpr int fadeMs = 150;

    // `accountButton` is placed at the right of the top row (the view takes ownership); `clock` is
    // the clock the engine runs on, which the caret's blink follows.
    TypingGameView(GameController* game, AccountModel* account, const TypingMetrics& metrics,
                   BubbleActions actions, QWidget* accountButton,
                   TypingEngine::Clock clock = monotonicSeconds, QWidget* parent = nullptr);
    ~TypingGameView() override;

    // The bubble is open: the caret blinks only then.
    bool isActive() const;
    void setActive(bool active);

    // The width of the text column.
    double columnWidth() const;

    QWidget* topRow() const { return m_topRow; }
    ModeBar* modeBar() const { return m_modeBar; }
    SubLink* leaderboardLink() const { return m_leaderboard; }
    QWidget* content() const { return m_content; }
    WordsHeader* header() const { return m_header; }
    WordsView* wordsView() const { return m_words; }
    ResultsView* resultsView() const { return m_results; }
    KeyHints* hints() const { return m_hints; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
    void followPhase(bool animated);
    void followResults(bool animated);
    void followOpacity();
    void followSaveState();

    QPointer<GameController> m_game;
    QPointer<AccountModel> m_account;
    TypingMetrics m_metrics;
    BubbleActions m_actions;
    QWidget* m_topRow;
    ModeBar* m_modeBar;
    SubLink* m_leaderboard;
    QWidget* m_accountButton;
    QWidget* m_content;
    WordsHeader* m_header;
    WordsView* m_words;
    ResultsView* m_results;
    KeyHints* m_hints;
    OpacityFade* m_topRowFade;
    OpacityFade* m_modeBarFade;
    OpacityFade* m_hintsFade;
    OpacityFade* m_contentFade;
};
