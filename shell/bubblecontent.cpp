#include "shell/bubblecontent.h"

#include "shell/contenteffect.h"
#include "shell/fadeeffect.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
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
    if (!m_factory || size.isEmpty() || devicePixelRatio <= 0) {
        return false;
    }
    Preparation& preparation = m_prepared[screen];
    if (!preparation.widget) {
        QWidget* widget = m_factory(screen);
        if (widget == nullptr) {
            m_prepared.erase(screen);
            return false;
        }
        // A child, as the screen is when shown, for the same screen's fonts; hidden explicitly,
        // or showing the bubble again would show it with the other children.
        widget->setParent(this);
        widget->hide();
        preparation = Preparation{};
        preparation.widget = widget;
    }
    if (preparation.size != size || preparation.devicePixelRatio != devicePixelRatio) {
        preparation.widget->resize(size);
        preparation.size = size;
        preparation.devicePixelRatio = devicePixelRatio;
        preparation.drawnTo = 0;
        return true;
    }
    if (preparation.drawnTo >= size.height()) {
        return false;
    }
    // In bands of a small picture: the glyphs are formed for the device's transform, whatever the
    // picture's size, and the memory of a whole one is not needed.
    const int bandPoints = std::max(1, static_cast<int>(64 / devicePixelRatio));
    const QSize bandPixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                           static_cast<int>(std::ceil(bandPoints * devicePixelRatio)));
    if (m_band.size() != bandPixels || m_band.devicePixelRatio() != devicePixelRatio) {
        m_band = QImage(bandPixels, QImage::Format_ARGB32_Premultiplied);
        m_band.setDevicePixelRatio(devicePixelRatio);
    }
    m_band.fill(Qt::transparent);
    const int top = preparation.drawnTo;
    preparation.widget->render(&m_band, QPoint(0, -top), QRegion(0, top, size.width(), bandPoints),
                               QWidget::DrawChildren);
    preparation.drawnTo = top + bandPoints;
    if (preparation.drawnTo >= size.height()) {
        m_band = QImage();
    }
    return true;
}

QWidget* BubbleContent::takePrepared(BubbleScreen screen) {
    const auto found = m_prepared.find(screen);
    if (found == m_prepared.end()) {
        return nullptr;
    }
    QWidget* widget = found->second.widget;
    m_prepared.erase(found);
    return widget;
}

void BubbleContent::forgetPreparedScreens() {
    for (const auto& [screen, preparation] : m_prepared) {
        // Later, not now: the change that makes them stale may be told to them as well.
        if (preparation.widget) {
            preparation.widget->deleteLater();
        }
    }
    m_prepared.clear();
    m_band = QImage();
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
    // As the screen is drawn at rest, a child of the content: its own background only where it
    // fills one. Drawn as a window (as QWidget::grab() draws it), the palette's window colour
    // would cover the glass for the whole fade.
    const double ratio = widget.devicePixelRatioF();
    QImage& picture = m_leaving.cleared((QSizeF(widget.size()) * ratio).toSize(), ratio);
    if (!picture.isNull()) {
        widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    m_leavingAt = widget.pos();
}
