#pragma once

#include <QWidget>

#include <functional>

class QFocusEvent;
class QKeyEvent;

// The bubble's window: frameless, always on top, translucent, a tool window that never shows in
// a task bar. Every key press meant for it goes to `keyHandler` first; one the handler does not
// take goes on to the focused widget as usual, so text fields inside still receive typing.
class NotchPanel : public QWidget {
    Q_OBJECT

public:
    explicit NotchPanel(QWidget* parent = nullptr);
    ~NotchPanel() override;

    // Answers true when it consumed the key press.
    std::function<bool(QKeyEvent*)> keyHandler;
    // The panel stopped being the active window.
    std::function<void()> onDeactivated;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
