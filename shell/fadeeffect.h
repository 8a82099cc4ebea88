#pragma once

#include <QGraphicsEffect>

class KeptPicture;

// A widget drawn at an opacity, as QGraphicsOpacityEffect draws it (the widget and its children
// drawn into a picture at the device's pixels, then laid on at the opacity), but into memory the
// owner keeps: QGraphicsOpacityEffect takes a fresh picture, whose pages fault in on the first
// frame of every fade. The picture is drawn again on every paint, so it always shows the widget
// as it is now.
class FadeEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    // `memory` must outlive the effect.
    FadeEffect(KeptPicture& memory, QObject* parent = nullptr);

    // From 0 (nothing drawn) to 1 (the widget drawn as without the effect).
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

protected:
    void draw(QPainter* painter) override;

private:
    KeptPicture& m_memory;
    double m_opacity = 1;
};
