#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// The row of keyboard hints under the words: "tab + enter – restart test" and "esc – close",
// with the keys drawn as small grey keycaps.
class KeyHints : public QWidget {
    Q_OBJECT

public:
    static constexpr double textSize = 10.5;
    static constexpr double hintSpacing = 14;
    static constexpr double itemSpacing = 5;
    static constexpr double keycapPaddingX = 5;
    static constexpr double keycapPaddingY = 1.5;
    static constexpr double keycapRadius = 4;
    // The keycap label's colour.
    static constexpr QColor keycapText{17, 18, 20};

    struct Hint {
        QString key;
        QString secondKey; // empty for none
        QString description;
    };

    explicit KeyHints(QWidget* parent = nullptr);

    static const QList<Hint>& hints();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays out (and, with a painter, draws) the row from x = 0; returns its width.
    static double layOut(QPainter* painter, double height);
};
