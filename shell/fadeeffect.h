#pragma once

#include "shell/motionpicture.h"

#include <QGraphicsEffect>

// A widget drawn at an opacity, as QGraphicsOpacityEffect draws it (the widget and its children
// drawn into a picture at the device's pixels, then laid on at the opacity), but into a motion
// picture the effect keeps while it lives: QGraphicsOpacityEffect takes a fresh picture from the
// allocator, whose pages fault in one by one on the first frame of every fade. The picture is
// drawn again on every paint, so it always shows the widget as it is now.
class FadeEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit FadeEffect(QObject* parent = nullptr);

    // From 0 (nothing drawn) to 1 (the widget drawn as without the effect).
    void setOpacity(double opacity);
    // The widget will be drawn at `size` device pixels: its picture's memory is made ready on a
    // worker meanwhile.
    void prepare(QSize size) { m_picture.prepare(size); }
    double opacity() const { return m_opacity; }

protected:
    void draw(QPainter* painter) override;

private:
    MotionPicture m_picture;
    double m_opacity = 1;
};
