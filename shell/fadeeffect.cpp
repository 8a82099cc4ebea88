#include "shell/fadeeffect.h"

#include "shell/contenteffect.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

FadeEffect::FadeEffect(QObject* parent) : QGraphicsEffect(parent) {}

void FadeEffect::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity) {
        return;
    }
    m_opacity = opacity;
    update();
}

void FadeEffect::draw(QPainter* painter) {
    if (qFuzzyIsNull(m_opacity)) {
        return;
    }
    auto* widget = qobject_cast<QWidget*>(parent());
    if (qFuzzyCompare(m_opacity, 1) || widget == nullptr || painter->device() == nullptr) {
        drawSource(painter);
        return;
    }
    // The picture covers the widget's whole points on the device, its pixels one for one with the
    // device's, so that it is laid on without any scaling.
    const QTransform& world = painter->worldTransform();
    const QRect area = world.mapRect(QRectF(widget->rect())).toAlignedRect();
    const double ratio = painter->device()->devicePixelRatio();
    QImage& picture = m_picture.cleared((QSizeF(area.size()) * ratio).toSize(), ratio);
    if (picture.isNull()) {
        return;
    }
    widget->render(&picture, world.map(QPoint()) - area.topLeft(), QRegion(),
                   QWidget::DrawChildren);
    painter->save();
    painter->setOpacity(m_opacity);
    painter->setWorldTransform(QTransform());
    ContentEffect::drawImage(*painter, *widget, area.topLeft(), picture);
    painter->restore();
    m_picture.drop();
}
