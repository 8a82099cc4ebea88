#include "shell/bubblecontent.h"

#include "shell/contenteffect.h"
#include "shell/fadeeffect.h"

#include <QPainter>

#include <algorithm>
#include <utility>

BubbleContent::BubbleContent(ScreenFactory factory, QWidget* parent)
    : QWidget(parent), m_factory(std::move(factory)) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void BubbleContent::showScreen(BubbleScreen screen, bool crossFade) {
    if (m_widget) {
        if (crossFade && m_widget->isVisible()) {
            captureLeaving(*m_widget);
        }
        // Later, not now: the switch may come from a signal of the widget itself.
        m_widget->hide();
        m_widget->deleteLater();
        m_widget = nullptr;
    }
    if (!crossFade) {
        m_leaving.release();
    }
    m_screen = screen;
    m_widget = m_factory ? m_factory(screen) : nullptr;
    if (m_widget) {
        m_widget->setParent(this);
        m_widget->setGeometry(m_area);
        if (crossFade) {
            m_fadeIn = new FadeEffect(m_widget);
            m_fadeIn->setOpacity(0);
            m_widget->setGraphicsEffect(m_fadeIn);
        }
        m_widget->show();
    }
    m_progress = crossFade ? 0 : 1;
    update();
}

void BubbleContent::setScreenArea(const QRect& area) {
    if (area == m_area) {
        return;
    }
    m_area = area;
    if (m_widget) {
        m_widget->setGeometry(area);
    }
    // The entering screen is drawn into a picture of its size on every frame of the fade.
    if (m_fadeIn && m_progress < 1) {
        m_fadeIn->prepare((QSizeF(area.size()) * devicePixelRatioF()).toSize());
    }
}

void BubbleContent::setCrossFade(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress) {
        return;
    }
    m_progress = progress;
    if (progress >= 1) {
        m_leaving.release();
        if (m_widget && m_fadeIn) {
            m_widget->setGraphicsEffect(nullptr);
        }
    } else if (m_fadeIn) {
        m_fadeIn->setOpacity(progress);
    }
    update();
}

void BubbleContent::paintEvent(QPaintEvent* /*event*/) {
    if (m_leaving.picture().isNull() || m_progress >= 1) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(1 - m_progress);
    ContentEffect::drawImage(painter, *this, m_leavingAt, m_leaving.picture());
}

void BubbleContent::captureLeaving(QWidget& widget) {
    // As QWidget::grab() draws it, but into a motion picture.
    const double ratio = widget.devicePixelRatioF();
    QImage& picture = m_leaving.cleared((QSizeF(widget.size()) * ratio).toSize(), ratio);
    if (!picture.isNull()) {
        widget.render(&picture, QPoint(), QRegion(),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    }
    m_leavingAt = widget.pos();
}
