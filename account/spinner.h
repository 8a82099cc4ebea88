#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small indeterminate progress indicator: an arc turning while the widget is visible.
class Spinner : public QWidget {
    Q_OBJECT

public:
    static constexpr int size = 16;

    explicit Spinner(const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_colour;
    QVariantAnimation* m_turn;
};
