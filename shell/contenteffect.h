#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QPainterPath>

// How the bubble's content appears and disappears: faded, blurred and scaled about its top
// centre, and always clipped to the bubble's outline.
class ContentEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit ContentEffect(QObject* parent = nullptr);

    // `blurRadius` in points; `scale` 1 is the natural size.
    void setAppearance(double opacity, double blurRadius, double scale);
    // The outline in the content widget's coordinates.
    void setClip(const QPainterPath& outline);

    double opacity() const { return m_opacity; }
    double blurRadius() const { return m_blurRadius; }
    double scale() const { return m_scale; }

protected:
    void draw(QPainter* painter) override;

private:
    double m_opacity = 1;
    double m_blurRadius = 0;
    double m_scale = 1;
    QPainterPath m_clip;
    QImage m_reduced;
};
