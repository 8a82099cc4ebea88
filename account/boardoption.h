#pragma once

#include <QAbstractButton>

// One entry of the leaderboard's mode picker: a small label, pink while it is the board shown,
// clickable over its whole padded rectangle. No hover effect.
class BoardOption : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double textSize = 11;
    static constexpr double horizontalPadding = 7;
    static constexpr double verticalPadding = 6;

    explicit BoardOption(const QString& title, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QColor colour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};
