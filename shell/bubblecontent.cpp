#include "shell/bubblecontent.h"

#include "shell/contenteffect.h"
#include "shell/fadeeffect.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

BubbleContent::BubbleContent(ScreenFactory factory, QWidget* parent)
    : QWidget(parent), m_factory(std::move(factory)) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void BubbleContent::showScreen(BubbleScreen screen, bool crossFade) {
    // A switch before the last one's cross-fade ended lets that one's widget go now.
    discardLeavingWidget();
    if (m_widget) {
        if (crossFade && m_widget->isVisible()) {
            captureLeaving(*m_widget);
        }
        m_widget->hide();
        m_leavingWidget = m_widget;
        m_widget = nullptr;
    }
    if (!crossFade) {
        m_leaving.release();
        discardLeavingWidget();
    }
    m_screen = screen;
    m_widget = takePrepared(screen);
    if (!m_widget && m_factory) {
        m_widget = m_factory(screen);
    }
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
        discardLeavingWidget();
        if (m_widget && m_fadeIn) {
            m_widget->setGraphicsEffect(nullptr);
        }
    } else if (m_fadeIn) {
        m_fadeIn->setOpacity(progress);
    }
    update();
}

bool BubbleContent::prepareScreen(BubbleScreen screen, const QSize& size, double devicePixelRatio) {
    if (!m_factory || size.isEmpty() || devicePixelRatio <= 0 || isPrepared(screen)) {
        return false;
    }
    std::unique_ptr<QWidget> widget(m_factory(screen));
    if (!widget) {
        return false;
    }
    // A child, as the screen is when shown, for the same screen's fonts; hidden explicitly, or
    // showing the bubble again would show it with the other children.
    widget->setParent(this);
    widget->hide();
    widget->resize(size);
    // In bands of a small picture: the glyphs are formed for the device's transform, whatever the
    // picture's size, and the memory of a whole one is not needed.
    const int bandPoints = std::max(1, static_cast<int>(64 / devicePixelRatio));
    QImage band(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                static_cast<int>(std::ceil(bandPoints * devicePixelRatio)),
                QImage::Format_ARGB32_Premultiplied);
    band.setDevicePixelRatio(devicePixelRatio);
    for (int top = 0; top < size.height(); top += bandPoints) {
        band.fill(Qt::transparent);
        widget->render(&band, QPoint(0, -top), QRegion(0, top, size.width(), bandPoints),
                       QWidget::DrawChildren);
    }
    m_prepared[screen] = widget.release();
    return true;
}

bool BubbleContent::isPrepared(BubbleScreen screen) const {
    const auto kept = m_prepared.find(screen);
    return kept != m_prepared.end() && kept->second;
}

QWidget* BubbleContent::takePrepared(BubbleScreen screen) {
    const auto found = m_prepared.find(screen);
    if (found == m_prepared.end()) {
        return nullptr;
    }
    QWidget* widget = found->second;
    m_prepared.erase(found);
    return widget;
}

void BubbleContent::forgetPreparedScreens() {
    for (const auto& [screen, widget] : m_prepared) {
        // Later, not now: the change that makes them stale may be told to them as well.
        if (widget) {
            widget->deleteLater();
        }
    }
    m_prepared.clear();
}

void BubbleContent::paintEvent(QPaintEvent* /*event*/) {
    if (m_leaving.picture().isNull() || m_progress >= 1) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(1 - m_progress);
    ContentEffect::drawImage(painter, *this, m_leavingAt, m_leaving.picture());
}

void BubbleContent::discardLeavingWidget() {
    if (m_leavingWidget) {
        // Later, not now: the switch may come from a signal of the widget itself.
        m_leavingWidget->deleteLater();
        m_leavingWidget = nullptr;
    }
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
