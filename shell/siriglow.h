#pragma once

#include "shell/backgroundpreparation.h"
#include "shell/glowmask.h"
#include "shell/notchshape.h"

#include <QRectF>
#include <QWidget>

#include <optional>

// The glowing rim around the open bubble: an angular gradient through the glow colours,
// turning at 50 degrees a second, along the outline (no top line), in three strokes (outer and
// inner haze, core line) faded out toward the top. An overlay over the bubble's whole view that
// never takes mouse events; the owner moves it frame by frame.
//
// At rest the soft hazes, most of the glow's area, follow the turning only once it has gone
// `hazeLag` degrees beyond what they show: in between, a turn repaints the sharp line alone.
class SiriGlow : public QWidget {
    Q_OBJECT

public:
    explicit SiriGlow(QWidget* parent = nullptr);

    // The bubble's frame in this widget's coordinates and its outline (only the radii count).
    void setFrame(const QRectF& frame, const NotchShape& shape);
    // The outline the glow is prepared for, the bubble's at rest; every other outline borrows
    // it, bent into shape. A new one is prepared on a worker thread while frames go on bending
    // the one there is; only a frame at rest waits for it, which the motion leaves time for.
    void setRestOutline(const OutlineWarp::Outline& outline, bool settled);
    const GlowMask& mask() const { return m_mask; }
    // Whether a mask is being prepared, or prepared and not yet taken.
    bool isPreparing() const { return !m_preparation.isIdle(); }
    void setAngle(double degrees);
    void setOpacity(double opacity);

    double opacity() const { return m_opacity; }
    // Whether painting it shows anything.
    bool isLit() const { return m_opacity > 0 && !m_frame.isEmpty(); }

    // The gradient's start angle at `secondsSinceReference` (seconds since 1 January 2001).
    static double angleAt(double secondsSinceReference);

    // Turned by less than this, no pixel of the hazes changes by more than 3 of 255 levels
    // (the line's change by up to 8): behind by that much, they look the same.
    static constexpr double hazeLag = 3.5;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF m_frame;
    NotchShape m_shape;
    double m_angle = 0;
    // The angle the hazes on screen were painted at, while they are all painted at one.
    std::optional<double> m_hazeAngle;
    double m_opacity = 0;
    // Takes what the worker has prepared and asks it for the rest outline; with `painting`, makes
    // sure the mask can draw this frame.
    void prepare(double devicePixelRatio, bool painting);
    // The area the glow may paint around the current frame.
    QRect reach() const;

    OutlineWarp::Outline m_rest;
    bool m_settled = true;
    double m_devicePixelRatio = 0;
    GlowMask m_mask;
    BackgroundPreparation<GlowMask> m_preparation;
};
