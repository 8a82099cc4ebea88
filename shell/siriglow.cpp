#include "shell/siriglow.h"

#include "game/common/theme.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {
constexpr double degreesPerSecond = 50;

// The mask is prepared again only when the outline moves by a visible amount, so the last,
// sub-pixel stretch of a spring reuses it.
double quantised(double value) {
    return std::round(value * 4) / 4;
}
} // namespace

SiriGlow::SiriGlow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void SiriGlow::setFrame(const QRectF& frame, const NotchShape& shape) {
    if (frame == m_frame && shape == m_shape) {
        return;
    }
    m_frame = frame;
    m_shape = shape;
    update();
}

void SiriGlow::setAngle(double degrees) {
    if (degrees == m_angle) {
        return;
    }
    m_angle = degrees;
    if (isLit()) {
        update();
    }
}

void SiriGlow::setOpacity(double opacity) {
    if (opacity == m_opacity) {
        return;
    }
    m_opacity = opacity;
    update();
}

double SiriGlow::angleAt(double secondsSinceReference) {
    return std::fmod(secondsSinceReference * degreesPerSecond, 360.0);
}

void SiriGlow::paintEvent(QPaintEvent* /*event*/) {
    if (!isLit()) {
        return;
    }
    QPainter painter(this);
    // The device actually painted on: the backing store, or an image when rendered.
    const double dpr = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    m_mask.prepare({QSizeF(quantised(m_frame.width()), quantised(m_frame.height())),
                    quantised(m_shape.topRadius), quantised(m_shape.bottomRadius), dpr});
    m_mask.paint(painter, m_frame.topLeft(), Theme::siri, m_angle, m_opacity);
}
