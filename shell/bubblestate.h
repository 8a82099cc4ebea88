#pragma once

#include "shell/spring.h"
#include "ui/bubblescreen.h"

#include <QObject>
#include <QSizeF>

#include <functional>
#include <optional>

// The bubble's observable state: open or closed, which screen, how large the notch is. The
// notch controller writes it; the bubble's view reads it. A change made inside `animate` carries
// that spring to whoever observes it, so the view animates the geometry that depends on it.
class BubbleState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen WRITE setIsOpen NOTIFY isOpenChanged)
    Q_PROPERTY(BubbleScreen screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QSizeF notchSize READ notchSize WRITE setNotchSize NOTIFY notchSizeChanged)

public:
    explicit BubbleState(QObject* parent = nullptr);

    bool isOpen() const { return m_isOpen; }
    BubbleScreen screen() const { return m_screen; }
    QSizeF notchSize() const { return m_notchSize; }

    void setIsOpen(bool isOpen);
    void setScreen(BubbleScreen screen);
    void setNotchSize(QSizeF notchSize);

    // Runs `change` (a few assignments) with `motion` as their animation.
    void animate(const SpringParameters& motion, const std::function<void()>& change);
    // The spring of the change being announced, or none when it is not animated. Meaningful
    // while a change signal is delivered.
    std::optional<SpringParameters> motion() const { return m_motion; }

signals:
    void isOpenChanged(bool isOpen);
    void screenChanged(BubbleScreen screen);
    void notchSizeChanged(QSizeF notchSize);

private:
    bool m_isOpen = false;
    BubbleScreen m_screen = BubbleScreen::game;
    QSizeF m_notchSize{185, 32};
    std::optional<SpringParameters> m_motion;
};
