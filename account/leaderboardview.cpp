#include "account/leaderboardview.h"

#include "account/accountmodel.h"
#include "account/boardoption.h"
#include "account/labels.h"
#include "account/leaderboardrow.h"
#include "account/spinner.h"
#include "ui/appfont.h"
#include "ui/sublink.h"
#include "ui/theme.h"
#include "ui/uilog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr double textSize = 12;
constexpr double footerSize = 11.5;
constexpr double headerSize = 10.5;

// The picker's backdrop: a dim rounded fill.
class PickerBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(shape, Theme::withOpacity(Theme::subAlt, 0.55));
    }
};

QString twoDecimals(double value) {
    return QString::asprintf("%.2f", value);
}

} // namespace

LeaderboardView::LeaderboardView(AccountModel& account, TestMode initialMode, BubbleActions actions,
                                 QWidget* parent)
    : QWidget(parent), account_(account), initialMode_(initialMode), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(header(), 0, Qt::AlignHCenter);
    layout->addWidget(picker(), 0, Qt::AlignHCenter);
    layout->addWidget(table(), 0, Qt::AlignHCenter);
    footer_ = Labels::text(QStringLiteral(" "), footerSize, Theme::sub, this);
    footer_->setFixedHeight(18);
    footer_->setAlignment(Qt::AlignCenter);
    layout->addWidget(footer_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    render();
}

LeaderboardView::~LeaderboardView() {
    cancelBoundLoad();
}

QWidget* LeaderboardView::header() {
    auto* box = new QWidget(this);
    box->setFixedSize(static_cast<int>(contentWidth), 22);

    auto* title = new QWidget(box);
    auto* titleLayout = new QHBoxLayout(title);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(7);
    titleLayout->addWidget(Labels::symbol(QStringLiteral("crown.fill"), 12, Theme::main, title));
    titleLayout->addWidget(
        Labels::text(QStringLiteral("all-time leaderboard"), 15, Theme::text, title));
    title->adjustSize();
    title->move((box->width() - title->width()) / 2, (box->height() - title->height()) / 2);

    auto* links = new QWidget(box);
    links->setGeometry(box->rect());
    auto* linksLayout = new QHBoxLayout(links);
    linksLayout->setContentsMargins(0, 0, 0, 0);
    auto* back = new SubLink(QStringLiteral("back"), QStringLiteral("chevron.left"), 12, links);
    auto* reload =
        new SubLink(QStringLiteral("refresh"), QStringLiteral("arrow.clockwise"), 12, links);
    linksLayout->addWidget(back);
    linksLayout->addStretch(1);
    linksLayout->addWidget(reload);
    connect(back, &SubLink::clicked, this, [this] {
        if (actions_.show) {
            actions_.show(BubbleScreen::game);
        }
    });
    connect(reload, &SubLink::clicked, this, &LeaderboardView::refresh);
    return box;
}

QWidget* LeaderboardView::picker() {
    auto* box = new PickerBackground(this);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(0);
    const auto add = [this, box, layout](const TestMode& candidate) {
        auto* option = new BoardOption(candidate.label(), box);
        options_ << option;
        optionModes_ << candidate;
        connect(option, &BoardOption::clicked, this, [this, candidate] { pick(candidate); });
        layout->addWidget(option);
    };
    for (const qint64 seconds : TestMode::timeOptions()) {
        add(TestMode::time(seconds));
    }
    layout->addSpacing(4);
    auto* separator = new QWidget(box);
    separator->setFixedSize(1, 14);
    separator->setAutoFillBackground(true);
    QPalette palette = separator->palette();
    palette.setColor(QPalette::Window, Theme::withOpacity(Theme::sub, 0.35));
    separator->setPalette(palette);
    layout->addWidget(separator, 0, Qt::AlignVCenter);
    layout->addSpacing(4);
    for (const qint64 words : TestMode::wordOptions()) {
        add(TestMode::words(words));
    }
    return box;
}

QWidget* LeaderboardView::table() {
    auto* box = new QWidget(this);
    box->setFixedSize(static_cast<int>(contentWidth), static_cast<int>(tableHeight));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        new LeaderboardRow({QStringLiteral("#"), QStringLiteral("name"), QStringLiteral("wpm"),
                            QStringLiteral("accuracy"), QStringLiteral("raw"),
                            QStringLiteral("consistency"), QStringLiteral("date")},
                           headerSize, Theme::sub, 22, false, box));

    body_ = new QStackedWidget(box);
    auto* spinnerPage = new QWidget(body_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new Spinner(Theme::sub, spinnerPage), 0, Qt::AlignCenter);
    errorLabel_ = Labels::text({}, textSize, Theme::error, body_);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    emptyLabel_ = Labels::text({}, textSize, Theme::sub, body_);
    emptyLabel_->setAlignment(Qt::AlignCenter);

    auto* scroll = new QScrollArea(body_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    rowsBox_ = new QWidget();
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll->setWidget(rowsBox_);
    // After setWidget, which turns the background filling on: the rows sit on the bubble's fill.
    rowsBox_->setAutoFillBackground(false);

    body_->addWidget(spinnerPage);
    body_->addWidget(errorLabel_);
    body_->addWidget(scroll);
    body_->addWidget(emptyLabel_);
    layout->addWidget(body_, 1);
    return box;
}

LeaderboardView::Body LeaderboardView::body() const {
    if (loading_ && entries_.isEmpty()) {
        return Body::spinner;
    }
    if (error_) {
        return Body::error;
    }
    return entries_.isEmpty() ? Body::empty : Body::rows;
}

QString LeaderboardView::bodyText() const {
    switch (body()) {
    case Body::error:
        return QStringLiteral("couldn't load leaderboard: ") + *error_;
    case Body::empty:
        return QStringLiteral("no ") + shownMode().label() +
               QStringLiteral(" results yet — be the first");
    case Body::spinner:
    case Body::rows:
        break;
    }
    return {};
}

QString LeaderboardView::footerText() const {
    if (mine_) {
        return QStringLiteral("your best: #") + QString::number(mine_->rank) +
               QStringLiteral(" · ") + twoDecimals(mine_->wpm) + QStringLiteral(" wpm");
    }
    if (loading_) {
        return QStringLiteral(" ");
    }
    return QStringLiteral("you don't have a ") + shownMode().label() +
           QStringLiteral(" result yet");
}

QList<LeaderboardRow*> LeaderboardView::rows() const {
    return rowsBox_->findChildren<LeaderboardRow*>(Qt::FindDirectChildrenOnly);
}

QStringList LeaderboardView::cells(const LeaderboardEntry& entry) {
    return {entry.rank == 1 ? QStringLiteral("👑") : QString::number(entry.rank),
            entry.username,
            twoDecimals(entry.wpm),
            twoDecimals(entry.accuracy) + QLatin1Char('%'),
            twoDecimals(entry.raw),
            twoDecimals(entry.consistency) + QLatin1Char('%'),
            formatDate(entry.createdAt)};
}

QString LeaderboardView::formatDate(const QDateTime& date) {
    return QLocale().toString(date.toLocalTime(), QStringLiteral("d MMM yyyy"));
}

void LeaderboardView::render() {
    const TestMode shown = shownMode();
    for (qsizetype i = 0; i < options_.size(); ++i) {
        options_[i]->setSelected(optionModes_[i] == shown);
    }

    const Body state = body();
    body_->setCurrentIndex(static_cast<int>(state));
    errorLabel_->setText(state == Body::error ? bodyText() : QString());
    emptyLabel_->setText(state == Body::empty ? bodyText() : QString());

    // The rows follow the entries; they are rebuilt only when the entries differ.
    QList<LeaderboardRow*> current = rows();
    const QUuid own = account_.status().isSignedIn() ? account_.status().account()->id : QUuid();
    bool same = current.size() == entries_.size();
    for (qsizetype i = 0; same && i < entries_.size(); ++i) {
        const bool mine = !own.isNull() && entries_[i].userId == own;
        same = current[i]->cells() == cells(entries_[i]) &&
               current[i]->colour() == (mine ? Theme::main : Theme::text);
    }
    if (!same) {
        qDeleteAll(current);
        while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
            delete item;
        }
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            const bool mine = !own.isNull() && entries_[i].userId == own;
            rowsLayout_->addWidget(new LeaderboardRow(cells(entries_[i]), textSize,
                                                      mine ? Theme::main : Theme::text, rowHeight,
                                                      i % 2 == 0, rowsBox_));
        }
        rowsLayout_->addStretch(1);
    }

    const QString footer = footerText();
    if (footer != footer_->text()) {
        footer_->setText(footer);
        qCDebug(keyglideUi).noquote() << "leaderboard footer:" << footer;
    }
    Labels::setColour(footer_, mine_ ? Theme::main : Theme::sub);
}

void LeaderboardView::pick(const TestMode& candidate) {
    if (candidate == shownMode()) {
        return;
    }
    mode_ = candidate;
    render();
    if (bound_) {
        startBoundLoad();
    }
}

void LeaderboardView::refresh() {
    load(std::make_shared<bool>(false));
}

void LeaderboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!bound_) {
        startBoundLoad();
    }
}

void LeaderboardView::hideEvent(QHideEvent* event) {
    cancelBoundLoad();
    QWidget::hideEvent(event);
}

void LeaderboardView::startBoundLoad() {
    cancelBoundLoad();
    bound_ = std::make_shared<bool>(false);
    load(bound_);
}

void LeaderboardView::cancelBoundLoad() {
    if (bound_) {
        *bound_ = true;
        bound_.reset();
    }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the coroutine keeps its own copy.
QCoro::Task<> LeaderboardView::load(std::shared_ptr<bool> cancelled) {
    const QPointer<LeaderboardView> self(this);
    loading_ = true;
    error_.reset();
    render();

    const TestMode target = shownMode();
    const qint64 limit = rowLimit;
    // Both requests leave at once; the board is awaited first.
    QCoro::Task<QList<LeaderboardEntry>> board = account_.leaderboard(target, limit);
    QCoro::Task<std::optional<LeaderboardEntry>> own = account_.myEntry(target);
    QList<LeaderboardEntry> loaded;
    std::optional<LeaderboardEntry> mine;
    std::optional<QString> failure;
    try {
        loaded = co_await std::move(board);
        mine = co_await std::move(own);
    } catch (const std::exception& error) {
        failure = AccountModel::message(error);
    }
    if (!self || *cancelled || shownMode() != target) {
        co_return;
    }
    if (failure) {
        entries_.clear();
        mine_.reset();
        error_ = failure;
    } else {
        entries_ = loaded;
        mine_ = mine;
    }
    loading_ = false;
    render();
}
