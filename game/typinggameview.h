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

    QWidget* topRow() const { return topRow_; }
    ModeBar* modeBar() const { return modeBar_; }
    SubLink* leaderboardLink() const { return leaderboard_; }
    QWidget* content() const { return content_; }
    WordsHeader* header() const { return header_; }
    WordsView* wordsView() const { return words_; }
    ResultsView* resultsView() const { return results_; }
    KeyHints* hints() const { return hints_; }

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

    QPointer<GameController> game_;
    QPointer<AccountModel> account_;
    TypingMetrics metrics_;
    BubbleActions actions_;
    QWidget* topRow_;
    ModeBar* modeBar_;
    SubLink* leaderboard_;
    QWidget* accountButton_;
    QWidget* content_;
    WordsHeader* header_;
    WordsView* words_;
    ResultsView* results_;
    KeyHints* hints_;
    OpacityFade* topRowFade_;
    OpacityFade* modeBarFade_;
    OpacityFade* hintsFade_;
    OpacityFade* contentFade_;
};
