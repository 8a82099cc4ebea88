#pragma once

#include <QLabel>

// A key name drawn as a small key: dark text on a grey rounded fill. Takes the font it is given.
class Keycap : public QLabel {
    Q_OBJECT

public:
    static constexpr double horizontalPadding = 5;
    static constexpr double verticalPadding = 1.5;
    static constexpr double radius = 4;
    static constexpr QColor textColour{17, 18, 20};

    explicit Keycap(const QString& name, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
