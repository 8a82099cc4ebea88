#include "shell/notchpanel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

NotchPanel::NotchPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowTitle(QStringLiteral("Keyglide"));
    setFocusPolicy(Qt::StrongFocus);
    // Key presses go to the focused child, not to the window: catch them on their way there.
    qApp->installEventFilter(this);
}

NotchPanel::~NotchPanel() {
    qApp->removeEventFilter(this);
}

bool NotchPanel::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && onDeactivated) {
        onDeactivated();
    }
    return QWidget::event(event);
}

// A widget repaints itself whole as it gains or loses focus. The panel shows no focus of its own,
// and focus passes through it between screens: the screen that leaves hands it to the window,
// the one that comes takes it back, and each would repaint the whole bubble on the switch's turn.
void NotchPanel::focusInEvent(QFocusEvent* event) {
    event->accept();
}

void NotchPanel::focusOutEvent(QFocusEvent* event) {
    event->accept();
}

bool NotchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !keyHandler || !watched->isWidgetType()) {
        return false;
    }
    auto* receiver = static_cast<QWidget*>(watched);
    if (receiver->window() != this) {
        return false;
    }
    // Only the first delivery: a key a child ignores travels on to its parents, and must not be
    // handled a second time there.
    QWidget* focus = QApplication::focusWidget();
    const bool first =
        focus != nullptr && focus->window() == this ? receiver == focus : receiver == this;
    if (!first) {
        return false;
    }
    return keyHandler(static_cast<QKeyEvent*>(event));
}
