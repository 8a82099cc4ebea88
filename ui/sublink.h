#pragma once

#include <QAbstractButton>

class ToggleAnimation;
struct IconLabel;

// A small text link with an optional symbol before it: grey, lighter while hovered, no
// background. The symbol is 2 points smaller than the text. Clicking emits clicked().
class SubLink : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double spacing = 5;

    SubLink(const QString& title, const QString& icon, double size, QWidget* parent = nullptr);

    QString iconName() const { return m_icon; }
    double fontSize() const { return m_size; }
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
    double m_size;
    ToggleAnimation* m_hover;
};
