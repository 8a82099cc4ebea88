#pragma once

#include <QAbstractButton>

class ToggleAnimation;
struct IconLabel;

// One entry of the mode bar: a title with an optional symbol, pink while selected, lighter while
// hovered. Clicking emits clicked().
class ModeOption : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double iconSize = 9;
    static constexpr double titleSize = 11.5;
    static constexpr double spacing = 4;
    static constexpr double horizontalPadding = 8;
    static constexpr double verticalPadding = 6;

    ModeOption(const QString& title, const QString& icon, QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    bool isSelected() const;
    void setSelected(bool selected);
    bool isHovering() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    IconLabel content() const;

    QString m_icon;
    ToggleAnimation* m_hover;
    ToggleAnimation* m_selected;
};
