/*
 * Paints a widget in the one colour given at construction.
 */
#include "ui/solidbox.h"

#include "ui/bandedfill.h"

#include <QPainter>

SolidBox::SolidBox(const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour) {}

void SolidBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Qt clips this full fill to the region being repainted.
    fillRectInBands(painter, rect(), m_colour);
}
