#include "game/wordsheader.h"

#include "ui/appfont.h"
#include "ui/easing.h"
#include "ui/iconlabel.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

WordsHeader::WordsHeader(TypingEngine* engine, const TypingMetrics& metrics, QWidget* parent)
    : QWidget(parent), engine_(engine), metrics_(metrics), fade_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_->setDuration(fadeMs);
    fade_->setEasingCurve(Easing::easeOut());
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    if (engine_) {
        connect(engine_, &TypingEngine::phaseChanged, this, &WordsHeader::follow);
        connect(engine_, &TypingEngine::timerTextChanged, this, qOverload<>(&QWidget::update));
        progress_ = engine_->phase() == TestPhase::running ? 1 : 0;
    }
}

void WordsHeader::follow() {
    const double target = engine_->phase() == TestPhase::running ? 1 : 0;
    if (fade_->endValue() == target && fade_->state() == QAbstractAnimation::Running) {
        return;
    }
    fade_->stop();
    if (!isVisible()) {
        progress_ = target;
        update();
        return;
    }
    fade_->setStartValue(progress_);
    fade_->setEndValue(target);
    fade_->start();
}

QSize WordsHeader::sizeHint() const {
    const double width =
        engine_ ? static_cast<double>(engine_->charsPerLine()) * metrics_.charWidth : 0;
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(1.25 * metrics_.fontSize))};
}

void WordsHeader::paintEvent(QPaintEvent* /*event*/) {
    if (!engine_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (progress_ > 0) {
        const QFont font = AppFont::font(0.92 * metrics_.fontSize);
        const QFontMetricsF fm(font);
        painter.setOpacity(progress_);
        painter.setFont(font);
        painter.setPen(Theme::main);
        const double baseline = (height() - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
        painter.drawText(QPointF(0, baseline), engine_->timerText());
    }
    if (progress_ < 1) {
        painter.setOpacity(1 - progress_);
        const IconLabel language{QStringLiteral("globe"), globeSize, QStringLiteral("english"),
                                 AppFont::font(languageSize), spacing};
        language.paint(painter, QRectF(rect()), Theme::sub);
    }
}
