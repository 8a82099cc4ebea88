#pragma once

#include <QColor>
#include <QWidget>

// A rectangle filled with one colour, as a widget that fills its background would draw it, in
// bands (fillRectInBands()): a divider's few pixels a row would go to the paint engine's pool.
class SolidBox : public QWidget {
    Q_OBJECT

public:
    explicit SolidBox(const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};
