#include "shell/siriglow.h"

#include "ui/theme.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double degreesPerSecond = 50;

// How far apart two angles are around the circle, 0 to 180 degrees.
double degreesApart(double a, double b) {
    const double apart = std::fmod(std::abs(a - b), 360.0);
    return std::min(apart, 360 - apart);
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
    const QRect before = reach();
    m_frame = frame;
    m_shape = shape;
    m_hazeAngle.reset();
    update(before | reach());
}

void SiriGlow::setRestOutline(const OutlineWarp::Outline& outline, bool settled) {
    m_rest = outline;
    m_settled = settled;
    prepare(m_devicePixelRatio > 0 ? m_devicePixelRatio : devicePixelRatioF(), false);
}

void SiriGlow::prepare(double devicePixelRatio, bool painting) {
    const GlowMask::Key wanted{m_rest.frame, m_rest.topRadius, m_rest.bottomRadius,
                               devicePixelRatio};
    // A mask for another outline serves while the bubble moves, bent into shape; the new one is
    // taken at rest, so every frame of a motion bends the same mask. One for another device
    // cannot serve at all.
    const bool serves = !m_mask.isEmpty() && m_mask.key().devicePixelRatio == devicePixelRatio;
    if ((m_settled || !serves) && m_preparation.collect(m_mask, false) && isLit()) {
        m_hazeAngle.reset();
        update();
    }
    if (wanted == m_mask.key() && !m_mask.isEmpty()) {
        return;
    }
    m_preparation.request(wanted);
    if (painting && (m_settled || !serves)) {
        m_preparation.collect(m_mask, true);
    }
}

void SiriGlow::setAngle(double degrees) {
    if (degrees == m_angle) {
        return;
    }
    m_angle = degrees;
    if (!isLit()) {
        return;
    }
    // Turning the gradient changes only the glow's own pixels, unless it is bent onto another
    // outline (the bubble then moves and repaints around itself anyway); the hazes' only once
    // they fall `hazeLag` behind.
    if (m_mask.isEmpty() ||
        !m_mask.warpOnto({m_frame.size(), m_shape.topRadius, m_shape.bottomRadius}).isIdentity()) {
        update(reach());
    } else if (!m_hazeAngle || degreesApart(*m_hazeAngle, m_angle) >= hazeLag) {
        update(m_mask.region(m_frame.topLeft()));
    } else {
        update(m_mask.lineRegion(m_frame.topLeft()));
    }
}

void SiriGlow::setOpacity(double opacity) {
    if (opacity == m_opacity) {
        return;
    }
    m_opacity = opacity;
    m_hazeAngle.reset();
    update(reach());
}

QRect SiriGlow::reach() const {
    constexpr double spread = GlowMask::spread + 1;
    return m_frame.adjusted(-spread, -spread, spread, spread).toAlignedRect();
}

double SiriGlow::angleAt(double secondsSinceReference) {
    return std::fmod(secondsSinceReference * degreesPerSecond, 360.0);
}

void SiriGlow::paintEvent(QPaintEvent* event) {
    if (!isLit()) {
        return;
    }
    QPainter painter(this);
    // The device actually painted on: the backing store, or an image when rendered.
    m_devicePixelRatio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    prepare(m_devicePixelRatio, true);
    const OutlineWarp warp =
        m_mask.warpOnto({m_frame.size(), m_shape.topRadius, m_shape.bottomRadius});
    // Painted all over, the hazes take the current angle; painted in part, they keep the one
    // the rest of them shows.
    if (!warp.isIdentity() ||
        (m_mask.region(m_frame.topLeft()) & rect()).subtracted(event->region()).isEmpty()) {
        m_hazeAngle = m_angle;
    }
    m_mask.paint(painter, m_frame.topLeft(), Theme::siri, m_angle, m_opacity, warp,
                 m_hazeAngle.value_or(m_angle));
}
