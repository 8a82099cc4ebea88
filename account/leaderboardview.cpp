#include "account/leaderboardview.h"

#include "account/accountmodel.h"
#include "account/boardoption.h"
#include "account/labels.h"
#include "account/leaderboardrow.h"
#include "account/spinner.h"
#include "ui/appfont.h"
#include "ui/bandedfill.h"
#include "ui/solidbox.h"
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
        fillPathInBands(painter, shape, Theme::withOpacity(Theme::subAlt, 0.55));
    }
};

QString twoDecimals(double value) {
    return QString::asprintf("%.2f", value);
}

} // namespace

LeaderboardView::LeaderboardView(AccountModel& account, TestMode initialMode, BubbleActions actions,
                                 QWidget* parent)
    : QWidget(parent)
    , m_account(account)
    , m_initialMode(initialMode)
    , m_actions(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(header(), 0, Qt::AlignHCenter);
    layout->addWidget(picker(), 0, Qt::AlignHCenter);
    layout->addWidget(table(), 0, Qt::AlignHCenter);
    m_footer = Labels::text(QStringLiteral(" "), footerSize, Theme::sub, this);
    m_footer->setFixedHeight(18);
    m_footer->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_footer, 0, Qt::AlignHCenter);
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
        if (m_actions.show) {
            m_actions.show(BubbleScreen::game);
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
        m_options << option;
        m_optionModes << candidate;
        connect(option, &BoardOption::clicked, this, [this, candidate] { pick(candidate); });
        layout->addWidget(option);
    };
    for (const qint64 seconds : TestMode::timeOptions()) {
        add(TestMode::time(seconds));
    }
    layout->addSpacing(4);
    auto* separator = new SolidBox(Theme::withOpacity(Theme::sub, 0.35), box);
    separator->setFixedSize(1, 14);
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

    m_body = new QStackedWidget(box);
    auto* spinnerPage = new QWidget(m_body);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new Spinner(Theme::sub, spinnerPage), 0, Qt::AlignCenter);
    m_errorLabel = Labels::text({}, textSize, Theme::error, m_body);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_emptyLabel = Labels::text({}, textSize, Theme::sub, m_body);
    m_emptyLabel->setAlignment(Qt::AlignCenter);

    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_rowsBox = new QWidget();
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rowsBox);
    // After setWidget, which turns the background filling on: the rows sit on the bubble's fill.
    m_rowsBox->setAutoFillBackground(false);

    m_body->addWidget(spinnerPage);
    m_body->addWidget(m_errorLabel);
    m_body->addWidget(scroll);
    m_body->addWidget(m_emptyLabel);
    layout->addWidget(m_body, 1);
    return box;
}

LeaderboardView::Body LeaderboardView::body() const {
    if (m_loading && m_entries.isEmpty()) {
        return Body::spinner;
    }
    if (m_error) {
        return Body::error;
    }
    return m_entries.isEmpty() ? Body::empty : Body::rows;
}

QString LeaderboardView::bodyText() const {
    switch (body()) {
    case Body::error:
        return QStringLiteral("couldn't load leaderboard: ") + *m_error;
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
    if (m_mine) {
        return QStringLiteral("your best: #") + QString::number(m_mine->rank) +
               QStringLiteral(" · ") + twoDecimals(m_mine->wpm) + QStringLiteral(" wpm");
    }
    if (m_loading) {
        return QStringLiteral(" ");
    }
    return QStringLiteral("you don't have a ") + shownMode().label() +
           QStringLiteral(" result yet");
}

QList<LeaderboardRow*> LeaderboardView::rows() const {
    return m_rowsBox->findChildren<LeaderboardRow*>(Qt::FindDirectChildrenOnly);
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
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        m_options[i]->setSelected(m_optionModes[i] == shown);
    }

    const Body state = body();
    m_body->setCurrentIndex(static_cast<int>(state));
    m_errorLabel->setText(state == Body::error ? bodyText() : QString());
    m_emptyLabel->setText(state == Body::empty ? bodyText() : QString());

    // The rows follow the entries; they are rebuilt only when the entries differ.
    QList<LeaderboardRow*> current = rows();
    const QUuid own = m_account.status().isSignedIn() ? m_account.status().account()->id : QUuid();
    bool same = current.size() == m_entries.size();
    for (qsizetype i = 0; same && i < m_entries.size(); ++i) {
        const bool mine = !own.isNull() && m_entries[i].userId == own;
        same = current[i]->cells() == cells(m_entries[i]) &&
               current[i]->colour() == (mine ? Theme::main : Theme::text);
    }
    if (!same) {
        qDeleteAll(current);
        while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
            delete item;
        }
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const bool mine = !own.isNull() && m_entries[i].userId == own;
            m_rowsLayout->addWidget(new LeaderboardRow(cells(m_entries[i]), textSize,
                                                       mine ? Theme::main : Theme::text, rowHeight,
                                                       i % 2 == 0, m_rowsBox));
        }
        m_rowsLayout->addStretch(1);
    }

    const QString footer = footerText();
    if (footer != m_footer->text()) {
        m_footer->setText(footer);
        qCDebug(keyglideUi).noquote() << "leaderboard footer:" << footer;
    }
    Labels::setColour(m_footer, m_mine ? Theme::main : Theme::sub);
}

void LeaderboardView::pick(const TestMode& candidate) {
    if (candidate == shownMode()) {
        return;
    }
    m_mode = candidate;
    render();
    if (m_bound) {
        startBoundLoad();
    }
}

void LeaderboardView::refresh() {
    load(std::make_shared<bool>(false));
}

void LeaderboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_bound) {
        startBoundLoad();
    }
}

void LeaderboardView::hideEvent(QHideEvent* event) {
    cancelBoundLoad();
    QWidget::hideEvent(event);
}

void LeaderboardView::startBoundLoad() {
    cancelBoundLoad();
    m_bound = std::make_shared<bool>(false);
    load(m_bound);
}

void LeaderboardView::cancelBoundLoad() {
    if (m_bound) {
        *m_bound = true;
        m_bound.reset();
    }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the coroutine keeps its own copy.
QCoro::Task<> LeaderboardView::load(std::shared_ptr<bool> cancelled) {
    const QPointer<LeaderboardView> self(this);
    m_loading = true;
    m_error.reset();
    render();

    const TestMode target = shownMode();
    const qint64 limit = rowLimit;
    // Both requests leave at once; the board is awaited first.
    QCoro::Task<QList<LeaderboardEntry>> board = m_account.leaderboard(target, limit);
    QCoro::Task<std::optional<LeaderboardEntry>> own = m_account.myEntry(target);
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
        m_entries.clear();
        m_mine.reset();
        m_error = failure;
    } else {
        m_entries = loaded;
        m_mine = mine;
    }
    m_loading = false;
    render();
}
