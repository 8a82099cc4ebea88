#include "shell/bubblecontent.h"

#include <QGraphicsOpacityEffect>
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
        m_leaving = QImage();
    }
    m_screen = screen;
    m_widget = m_factory ? m_factory(screen) : nullptr;
    if (m_widget) {
        m_widget->setParent(this);
        m_widget->setGeometry(m_area);
        if (crossFade) {
            m_fadeIn = new QGraphicsOpacityEffect(m_widget);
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
}

void BubbleContent::setCrossFade(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress) {
        return;
    }
    m_progress = progress;
    if (progress >= 1) {
        m_leaving = QImage();
        if (m_widget && m_fadeIn) {
            m_widget->setGraphicsEffect(nullptr);
        }
    } else if (m_fadeIn) {
        m_fadeIn->setOpacity(progress);
    }
    update();
}

void BubbleContent::paintEvent(QPaintEvent* /*event*/) {
    if (m_leaving.isNull() || m_progress >= 1) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(1 - m_progress);
    painter.drawImage(m_leavingAt, m_leaving);
}

void BubbleContent::captureLeaving(QWidget& widget) {
    // As QWidget::grab() draws it, but into memory kept from switch to switch: a fresh picture
    // of a screen faults in every page, which costs more than drawing the screen into it.
    const double ratio = widget.devicePixelRatioF();
    const QSize size = (QSizeF(widget.size()) * ratio).toSize();
    m_leaving = QImage();
    if (size.isEmpty()) {
        return;
    }
    if (m_leavingMemory.width() < size.width() || m_leavingMemory.height() < size.height()) {
        m_leavingMemory =
            QImage(size.expandedTo(m_leavingMemory.size()), QImage::Format_ARGB32_Premultiplied);
    }
    m_leaving = QImage(m_leavingMemory.bits(), size.width(), size.height(),
                       m_leavingMemory.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    m_leaving.setDevicePixelRatio(ratio);
    m_leaving.fill(Qt::transparent);
    widget.render(&m_leaving, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    m_leavingAt = widget.pos();
}
