/*
 * Lets the player pick a test kind and an amount, and shows the engine's current choice. A click
 * only asks the controller for a mode; the controller changes the engine after its fade-out, and
 * the engine's modeChanged signal then makes follow mark the selected buttons. The bar keeps no
 * mode of its own, so a mode set elsewhere shows up the same way. Amount buttons are reused
 * between the kinds.
 */
#include "game/modebar.h"

#include "game/gamecontroller.h"
#include "game/modeoption.h"
#include "ui/bandedfill.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// A thin vertical rule between the two clusters.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) {
        setFixedSize(static_cast<int>(ModeBar::separatorWidth),
                     static_cast<int>(ModeBar::separatorHeight));
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter(this).fillRect(rect(), Theme::withOpacity(Theme::sub, 0.35));
    }
};

QHBoxLayout* row() {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

ModeBar::ModeBar(GameController* game, QWidget* parent)
    : QWidget(parent)
    , m_game(game)
    , m_time(new ModeOption(QStringLiteral("time"), QStringLiteral("clock.fill"), this))
    , m_words(new ModeOption(QStringLiteral("words"), QStringLiteral("character"), this))
    , m_amountRow(row()) {
    auto* layout = new QHBoxLayout(this);
    const int margin = static_cast<int>(padding);
    layout->setContentsMargins(margin, 0, margin, 0);
    layout->setSpacing(0);

    QHBoxLayout* kinds = row();
    kinds->addWidget(m_time);
    kinds->addWidget(m_words);
    layout->addLayout(kinds);
    const int gap = static_cast<int>(separatorMargin);
    layout->addSpacing(gap);
    layout->addWidget(new Separator(this), 0, Qt::AlignVCenter);
    layout->addSpacing(gap);
    layout->addLayout(m_amountRow);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(m_time, &QAbstractButton::clicked, this, [this] { chooseKind(false); });
    connect(m_words, &QAbstractButton::clicked, this, [this] { chooseKind(true); });
    connect(m_game->engine(), &TypingEngine::modeChanged, this, &ModeBar::follow);
    // modeChanged fires only on a change, so the starting mode has to be shown by hand.
    follow();
}

// The amount pointers hold only until follow next shrinks the row and deletes its last buttons.
QList<ModeOption*> ModeBar::options() const {
    return QList<ModeOption*>{m_time, m_words} + m_amounts;
}

// Sending the current mode again still has an effect: the controller returns early only when the
// test is idle and no results are shown, and otherwise starts a new test.
void ModeBar::chooseKind(bool words) {
    const TestMode current = m_game->engine()->mode();
    // Switching kind lands on that kind's fixed amount; the active kind keeps its amount.
    if (words) {
        m_game->setMode(current.isWords() ? current : TestMode::words(25));
    } else {
        m_game->setMode(current.isTime() ? current : TestMode::time(15));
    }
}

void ModeBar::chooseAmount(qsizetype index) {
    const TestMode current = m_game->engine()->mode();
    const QList<qint64>& amounts =
        current.isWords() ? TestMode::wordOptions() : TestMode::timeOptions();
    const qint64 amount = amounts.at(index);
    m_game->setMode(current.isWords() ? TestMode::words(amount) : TestMode::time(amount));
}

void ModeBar::follow() {
    const TestMode mode = m_game->engine()->mode();
    m_time->setSelected(mode.isTime());
    m_words->setSelected(mode.isWords());

    const QList<qint64>& amounts =
        mode.isWords() ? TestMode::wordOptions() : TestMode::timeOptions();
    while (m_amounts.size() < amounts.size()) {
        const qsizetype index = m_amounts.size();
        auto* option = new ModeOption(QString(), QString(), this);
        // The button keeps its position, not an amount, since the same button serves both kinds;
        // chooseAmount looks the amount up in the current kind's list at the click.
        connect(option, &QAbstractButton::clicked, this, [this, index] { chooseAmount(index); });
        m_amountRow->addWidget(option);
        m_amounts.append(option);
    }
    // Removing from the end leaves the positions captured by the other buttons valid: going from
    // four to three deletes position 3 and keeps 0 to 2. Deleting a button also takes it out of
    // the row's layout.
    while (m_amounts.size() > amounts.size()) {
        delete m_amounts.takeLast();
    }
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        m_amounts[i]->setTitle(QString::number(amounts[i]));
        m_amounts[i]->setSelected(amounts[i] == mode.amount());
    }
}

void ModeBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    fillPathInBands(painter, shape, Theme::withOpacity(Theme::subAlt, 0.55));
}
