#include "game/modebar.h"

#include "game/gamecontroller.h"
#include "game/modeoption.h"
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
    , game_(game)
    , time_(new ModeOption(QStringLiteral("time"), QStringLiteral("clock.fill"), this))
    , words_(new ModeOption(QStringLiteral("words"), QStringLiteral("character"), this))
    , amountRow_(row()) {
    auto* layout = new QHBoxLayout(this);
    const int margin = static_cast<int>(padding);
    layout->setContentsMargins(margin, 0, margin, 0);
    layout->setSpacing(0);

    QHBoxLayout* kinds = row();
    kinds->addWidget(time_);
    kinds->addWidget(words_);
    layout->addLayout(kinds);
    const int gap = static_cast<int>(separatorMargin);
    layout->addSpacing(gap);
    layout->addWidget(new Separator(this), 0, Qt::AlignVCenter);
    layout->addSpacing(gap);
    layout->addLayout(amountRow_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(time_, &QAbstractButton::clicked, this, [this] { chooseKind(false); });
    connect(words_, &QAbstractButton::clicked, this, [this] { chooseKind(true); });
    connect(game_->engine(), &TypingEngine::modeChanged, this, &ModeBar::follow);
    follow();
}

QList<ModeOption*> ModeBar::options() const {
    return QList<ModeOption*>{time_, words_} + amounts_;
}

void ModeBar::chooseKind(bool words) {
    const TestMode current = game_->engine()->mode();
    // Switching kind lands on that kind's fixed amount; the active kind keeps its amount.
    if (words) {
        game_->setMode(current.isWords() ? current : TestMode::words(25));
    } else {
        game_->setMode(current.isTime() ? current : TestMode::time(15));
    }
}

void ModeBar::chooseAmount(qsizetype index) {
    const TestMode current = game_->engine()->mode();
    const QList<qint64>& amounts =
        current.isWords() ? TestMode::wordOptions() : TestMode::timeOptions();
    const qint64 amount = amounts.at(index);
    game_->setMode(current.isWords() ? TestMode::words(amount) : TestMode::time(amount));
}

void ModeBar::follow() {
    const TestMode mode = game_->engine()->mode();
    time_->setSelected(mode.isTime());
    words_->setSelected(mode.isWords());

    const QList<qint64>& amounts =
        mode.isWords() ? TestMode::wordOptions() : TestMode::timeOptions();
    while (amounts_.size() < amounts.size()) {
        const qsizetype index = amounts_.size();
        auto* option = new ModeOption(QString(), QString(), this);
        connect(option, &QAbstractButton::clicked, this, [this, index] { chooseAmount(index); });
        amountRow_->addWidget(option);
        amounts_.append(option);
    }
    while (amounts_.size() > amounts.size()) {
        delete amounts_.takeLast();
    }
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        amounts_[i]->setTitle(QString::number(amounts[i]));
        amounts_[i]->setSelected(amounts[i] == mode.amount());
    }
}

void ModeBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, Theme::withOpacity(Theme::subAlt, 0.55));
}
