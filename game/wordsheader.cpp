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
    : QWidget(parent), m_engine(engine), m_metrics(metrics), m_fade(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setDuration(fadeMs);
    m_fade->setEasingCurve(Easing::easeOut());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    if (m_engine) {
        connect(m_engine, &TypingEngine::phaseChanged, this, &WordsHeader::follow);
        connect(m_engine, &TypingEngine::timerTextChanged, this, qOverload<>(&QWidget::update));
        m_progress = m_engine->phase() == TestPhase::running ? 1 : 0;
    }
}

void WordsHeader::follow() {
    const double target = m_engine->phase() == TestPhase::running ? 1 : 0;
    if (m_fade->endValue() == target && m_fade->state() == QAbstractAnimation::Running) {
        return;
    }
    m_fade->stop();
    if (!isVisible()) {
        m_progress = target;
        update();
        return;
    }
    m_fade->setStartValue(m_progress);
    m_fade->setEndValue(target);
    m_fade->start();
}

QSize WordsHeader::sizeHint() const {
    const double width =
        m_engine ? static_cast<double>(m_engine->charsPerLine()) * m_metrics.charWidth : 0;
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(1.25 * m_metrics.fontSize))};
}

void WordsHeader::paintEvent(QPaintEvent* /*event*/) {
    if (!m_engine) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_progress > 0) {
        const QFont font = AppFont::font(0.92 * m_metrics.fontSize);
        const QFontMetricsF fm(font);
        painter.setOpacity(m_progress);
        painter.setFont(font);
        painter.setPen(Theme::main);
        const double baseline = (height() - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
        painter.drawText(QPointF(0, baseline), m_engine->timerText());
    }
    if (m_progress < 1) {
        painter.setOpacity(1 - m_progress);
        const IconLabel language{QStringLiteral("globe"), globeSize, QStringLiteral("english"),
                                 AppFont::font(languageSize), spacing};
        language.paint(painter, QRectF(rect()), Theme::sub);
    }
}
