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

TypingGameView::TypingGameView(GameController* game, AccountModel* account,
                               const TypingMetrics& metrics, BubbleActions actions,
                               QWidget* accountButton, TypingEngine::Clock clock, QWidget* parent)
    : QWidget(parent)
    , game_(game)
    , account_(account)
    , metrics_(metrics)
    , actions_(std::move(actions))
    , topRow_(new QWidget(this))
    , modeBar_(new ModeBar(game, topRow_))
    , leaderboard_(new SubLink(QStringLiteral("leaderboard"), QStringLiteral("crown.fill"),
                               leaderboardLinkSize, topRow_))
    , accountButton_(accountButton)
    , content_(new QWidget(this))
    , header_(new WordsHeader(game->engine(), metrics, content_))
    , words_(new WordsView(game->engine(), metrics, std::move(clock), content_))
    , results_(new ResultsView(content_))
    , hints_(new KeyHints(this))
    , topRowFade_(new OpacityFade(topRow_, fadeMs))
    , modeBarFade_(new OpacityFade(modeBar_, fadeMs))
    , hintsFade_(new OpacityFade(hints_, fadeMs))
    , contentFade_(new OpacityFade(content_, 0)) {
    // Links on the sides of the top row; the mode bar sits above them in the middle.
    auto* links = new QHBoxLayout(topRow_);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    links->addWidget(leaderboard_, 0, Qt::AlignVCenter);
    links->addStretch();
    if (accountButton_) {
        accountButton_->setParent(topRow_);
        links->addWidget(accountButton_, 0, Qt::AlignVCenter);
    }
    modeBar_->raise();
    connect(leaderboard_, &SubLink::clicked, this, [this] {
        if (actions_.show) {
            actions_.show(BubbleScreen::leaderboard);
        }
    });

    TypingEngine* engine = game->engine();
    connect(engine, &TypingEngine::phaseChanged, this, [this] { followPhase(true); });
    connect(engine, &TypingEngine::charsPerLineChanged, this, [this] {
        updateGeometry();
        layOut();
    });
    connect(engine, &TypingEngine::resultChanged, this, [this] { followResults(false); });
    connect(game, &GameController::showingResultsChanged, this, [this] { followResults(true); });
    connect(game, &GameController::contentOpacityChanged, this, &TypingGameView::followOpacity);
    if (account_) {
        connect(account_, &AccountModel::saveStateChanged, this, &TypingGameView::followSaveState);
    }
    followPhase(false);
    followResults(false);
    followOpacity();
    layOut();
}

TypingGameView::~TypingGameView() = default;

bool TypingGameView::isActive() const {
    return words_->isActive();
}

void TypingGameView::setActive(bool active) {
    words_->setActive(active);
}

double TypingGameView::columnWidth() const {
    return words_->columnWidth();
}

QSize TypingGameView::sizeHint() const {
    const int margin = words_->margin();
    const int width = std::max(static_cast<int>(std::ceil(columnWidth())) + 2 * margin,
                               hints_->sizeHint().width());
    const double height = topRowHeight + contentHeight + hints_->sizeHint().height() + hintsPadding;
    return {width, static_cast<int>(std::ceil(height))};
}

void TypingGameView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// A vertical stack centred in the view: the top row and the content one text column wide (the
// content reaching out by the caret's margin), then the hints.
void TypingGameView::layOut() {
    const int margin = words_->margin();
    const double column = columnWidth();
    const double left = (width() - column) / 2;
    topRow_->setGeometry(QRectF(left, 0, column, topRowHeight).toAlignedRect());
    const QSize bar = modeBar_->sizeHint();
    modeBar_->setGeometry(QRectF((column - bar.width()) / 2, (topRowHeight - bar.height()) / 2,
                                 bar.width(), bar.height())
                              .toRect());

    content_->setGeometry(
        QRectF(left - margin, topRowHeight, column + 2 * margin, contentHeight).toAlignedRect());
    const QSize header = header_->sizeHint();
    header_->setGeometry(QRectF(margin, wordsPadding, column, header.height()).toAlignedRect());
    words_->move(0, static_cast<int>(std::round(wordsPadding + header.height() + headerSpacing)));
    results_->setGeometry(
        QRectF(margin, resultsPadding, column, contentHeight - resultsPadding).toAlignedRect());

    const QSize hints = hints_->sizeHint();
    hints_->setGeometry(QRectF((width() - hints.width()) / 2.0, topRowHeight + contentHeight,
                               hints.width(), hints.height())
                            .toAlignedRect());
}

void TypingGameView::followPhase(bool animated) {
    const bool running = game_->engine()->phase() == TestPhase::running;
    topRowFade_->fadeTo(running ? 0 : 1, animated);
    hintsFade_->fadeTo(running ? 0 : 1, animated);
}

void TypingGameView::followResults(bool animated) {
    const bool showing = game_->showingResults();
    modeBarFade_->fadeTo(showing ? 0 : 1, animated);
    const std::optional<TestResult>& result = game_->engine()->result();
    const bool resultsShown = showing && result.has_value();
    if (resultsShown) {
        results_->setResult(*result);
        followSaveState();
    }
    results_->setVisible(resultsShown);
    header_->setVisible(!resultsShown);
    words_->setVisible(!resultsShown);
}

void TypingGameView::followOpacity() {
    contentFade_->fadeTo(game_->contentOpacity(), false);
}

void TypingGameView::followSaveState() {
    if (account_) {
        results_->setSaveState(account_->saveState());
    }
}
