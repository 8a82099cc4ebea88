#pragma once

#include <QAbstractButton>

class QVariantAnimation;
class ToggleAnimation;
struct IconLabel;

// The shared push button: a title with an optional symbol before it, 32 points high. A prominent
// button fills the offered width with a dim fill; a plain one is transparent and as wide as its
// content. Hovering turns either pink with black content. Clicking emits clicked().
class MonoButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy WRITE setBusy NOTIFY busyChanged)

public:
    static constexpr double fixedHeight = 32;
    static constexpr double radius = 8;
    static constexpr double padding = 12;
    static constexpr double spacing = 7;
    static constexpr double iconSize = 11;
    static constexpr double titleSize = 13;
    static constexpr double indicatorSize = 12;

    explicit MonoButton(const QString& title, const QString& icon = {}, bool prominent = false,
                        QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    QString iconName() const { return m_icon; }
    void setIconName(const QString& icon);
    bool isProminent() const { return m_prominent; }
    void setProminent(bool prominent);

    // While busy the button shows a progress indicator in place of its symbol and takes no clicks.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    bool isHovering() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void busyChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    IconLabel content() const;
    void updateSizePolicy();
    void updateIndicator();
    void paintIndicator(QPainter& painter, const QRectF& rect, const QColor& colour) const;

    QString m_icon;
    bool m_prominent;
    bool m_busy = false;
    ToggleAnimation* m_hover;
    QVariantAnimation* m_spin;
};
