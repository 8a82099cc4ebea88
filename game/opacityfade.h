#pragma once

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

// Gives a widget (with its children) an opacity. Fully opaque, the widget paints directly and
// updates stay local; in between, an opacity effect is used; fully transparent, the widget is
// hidden, so it neither paints nor takes the pointer.
class OpacityFade : public QObject {
    Q_OBJECT

public:
    // Fades between values over `durationMs` with the ease-out curve.
    OpacityFade(QWidget* target, int durationMs);

    double opacity() const { return m_opacity; }
    // Fades to `opacity`, or takes it at once when `animated` is false.
    void fadeTo(double opacity, bool animated = true);

private:
    void apply(double opacity);

    QPointer<QWidget> m_target;
    QPointer<QGraphicsOpacityEffect> m_effect;
    QVariantAnimation* m_animation;
    double m_opacity = 1;
};
