/*
 * Stacks the top row, the content area and the key hints of the typing screen and keeps them in
 * step with the game. Signals from the engine, the controller and the account lead to the follow
 * methods, which read the current state afresh instead of relying on signal arguments; the
 * constructor can therefore call the same methods to set the starting state. The words with their
 * header and the results share the content area, and followResults decides which of them is
 * visible. layOut places the parts by hand.
 */
#include "game/typinggameview.h"

#include "account/accountmodel.h"
#include "game/gamecontroller.h"
#include "game/keyhints.h"
#include "game/modebar.h"
#include "game/opacityfade.h"
#include "game/resultsview.h"
#include "game/wordsheader.h"
#include "game/wordsview.h"
#include "ui/sublink.h"

#include <QHBoxLayout>

#include <cmath>

// The game must not be null, since its engine is used while the members are initialised; the
// account and the account button may be. Members are initialised in the order the class declares
// them, so the top row and the content have to be declared before the widgets created inside them,
// and those before their fades.
TypingGameView::TypingGameView(GameController* game, AccountModel* account,
                               const TypingMetrics& metrics, BubbleActions actions,
                               QWidget* accountButton, TypingEngine::Clock clock, QWidget* parent)
    : QWidget(parent)
    , m_game(game)
    , m_account(account)
    , m_metrics(metrics)
    , m_actions(std::move(actions))
    , m_topRow(new QWidget(this))
    , m_modeBar(new ModeBar(game, m_topRow))
    , m_leaderboard(new SubLink(QStringLiteral("leaderboard"), QStringLiteral("crown.fill"),
                                leaderboardLinkSize, m_topRow))
    , m_accountButton(accountButton)
    , m_content(new QWidget(this))
    , m_header(new WordsHeader(game->engine(), metrics, m_content))
    , m_words(new WordsView(game->engine(), metrics, std::move(clock), m_content))
    , m_results(new ResultsView(m_content))
    , m_hints(new KeyHints(this))
    , m_topRowFade(new OpacityFade(m_topRow, fadeMs))
    , m_modeBarFade(new OpacityFade(m_modeBar, fadeMs))
    , m_hintsFade(new OpacityFade(m_hints, fadeMs))
    , m_contentFade(new OpacityFade(m_content, 0)) {
    // Links on the sides of the top row; the mode bar sits above them in the middle.
    auto* links = new QHBoxLayout(m_topRow);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    links->addWidget(m_leaderboard, 0, Qt::AlignVCenter);
    links->addStretch();
    if (m_accountButton) {
        m_accountButton->setParent(m_topRow);
        links->addWidget(m_accountButton, 0, Qt::AlignVCenter);
    }
    // The mode bar is a child of the top row but not part of its layout, so layOut has to position
    // it.
    m_modeBar->raise();
    connect(m_leaderboard, &SubLink::clicked, this, [this] {
        if (m_actions.show) {
            m_actions.show(BubbleScreen::leaderboard);
        }
    });

    TypingEngine* engine = game->engine();
    connect(engine, &TypingEngine::phaseChanged, this, [this] { followPhase(true); });
    // The column width depends on the characters per line, so both the size hint and every
    // position derived from it are out of date.
    connect(engine, &TypingEngine::charsPerLineChanged, this, [this] {
        updateGeometry();
        layOut();
    });
    // Results need both a result and the controller's consent, which are announced separately.
    // Both signals run the same check, so their order does not matter.
    connect(engine, &TypingEngine::resultChanged, this, [this] { followResults(false); });
    connect(game, &GameController::showingResultsChanged, this, [this] { followResults(true); });
    connect(game, &GameController::contentOpacityChanged, this, &TypingGameView::followOpacity);
    if (m_account) {
        connect(m_account, &AccountModel::saveStateChanged, this, &TypingGameView::followSaveState);
    }
    followPhase(false);
    followResults(false);
    followOpacity();
    layOut();
}

TypingGameView::~TypingGameView() = default;

bool TypingGameView::isActive() const {
    return m_words->isActive();
}

void TypingGameView::setActive(bool active) {
    m_words->setActive(active);
}

double TypingGameView::columnWidth() const {
    return m_words->columnWidth();
}

QSize TypingGameView::sizeHint() const {
    const int margin = m_words->margin();
    // The margin counts on both sides: a column of 600 with a margin of 4 needs 608, unless the
    // hints are wider.
    const int width = std::max(static_cast<int>(std::ceil(columnWidth())) + 2 * margin,
                               m_hints->sizeHint().width());
    const double height =
        topRowHeight + contentHeight + m_hints->sizeHint().height() + hintsPadding;
    return {width, static_cast<int>(std::ceil(height))};
}

void TypingGameView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// A vertical stack centred in the view: the top row and the content one text column wide (the
// content reaching out by the caret's margin), then the hints.
void TypingGameView::layOut() {
    const int margin = m_words->margin();
    const double column = columnWidth();
    // In a view 800 wide, a column of 600 starts at 100. With a margin of 4 the content then
    // starts at 96 and is 608 wide, and the header and results, set in by 4 again, line up with
    // the top row at 100.
    const double left = (width() - column) / 2;
    m_topRow->setGeometry(QRectF(left, 0, column, topRowHeight).toAlignedRect());
    // These coordinates are relative to the top row, hence the column's width and not the view's.
    const QSize bar = m_modeBar->sizeHint();
    m_modeBar->setGeometry(QRectF((column - bar.width()) / 2, (topRowHeight - bar.height()) / 2,
                                  bar.width(), bar.height())
                               .toRect());

    m_content->setGeometry(
        QRectF(left - margin, topRowHeight, column + 2 * margin, contentHeight).toAlignedRect());
    const QSize header = m_header->sizeHint();
    m_header->setGeometry(QRectF(margin, wordsPadding, column, header.height()).toAlignedRect());
    // Only moved, as its size is not set here. It starts at the content's left edge, without the
    // margin the header gets.
    m_words->move(0, static_cast<int>(std::round(wordsPadding + header.height() + headerSpacing)));
    m_results->setGeometry(
        QRectF(margin, resultsPadding, column, contentHeight - resultsPadding).toAlignedRect());

    const QSize hints = m_hints->sizeHint();
    m_hints->setGeometry(QRectF((width() - hints.width()) / 2.0, topRowHeight + contentHeight,
                                hints.width(), hints.height())
                             .toAlignedRect());
}

void TypingGameView::followPhase(bool animated) {
    const bool running = m_game->engine()->phase() == TestPhase::running;
    // The mode bar lies inside the top row and so is subject to two fades: this one for a running
    // test and its own for the results.
    m_topRowFade->fadeTo(running ? 0 : 1, animated);
    m_hintsFade->fadeTo(running ? 0 : 1, animated);
}

void TypingGameView::followResults(bool animated) {
    const bool showing = m_game->showingResults();
    m_modeBarFade->fadeTo(showing ? 0 : 1, animated);
    const std::optional<TestResult>& result = m_game->engine()->result();
    // The has_value() test guards the dereference below: the controller may be showing results
    // while the engine holds none, and then the words stay visible.
    const bool resultsShown = showing && result.has_value();
    if (resultsShown) {
        // The result goes first, then the account's present state, so the status line ends up with
        // both up to date before it is shown.
        m_results->setResult(*result);
        followSaveState();
    }
    m_results->setVisible(resultsShown);
    m_header->setVisible(!resultsShown);
    m_words->setVisible(!resultsShown);
}

void TypingGameView::followOpacity() {
    // Applied at once, without animation: the controller's value is taken as it is at each change.
    m_contentFade->fadeTo(m_game->contentOpacity(), false);
}

void TypingGameView::followSaveState() {
    // Without an account, the results keep the save state they were created with.
    if (m_account) {
        m_results->setSaveState(m_account->saveState());
    }
}
