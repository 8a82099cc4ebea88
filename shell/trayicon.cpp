#include "shell/trayicon.h"

#include "platform/x11.h"
#include "ui/icons.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>

namespace {

QIcon keyboardIcon(const QColor& colour) {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(Icons::pixmap(QStringLiteral("keyboard.fill"), size, colour, 1.0));
    }
    return icon;
}

} // namespace

QColor TrayIcon::symbolColour(const std::optional<QColor>& trayForeground,
                              const QPalette& desktop) {
    if (trayForeground) {
        return *trayForeground;
    }
    // Panels follow the desktop's colours: its text colour on a light one, white on a dark one.
    if (desktop.color(QPalette::Window).lightnessF() < 0.5) {
        return Qt::white;
    }
    const QColor text = desktop.color(QPalette::WindowText);
    return text.lightnessF() < 0.5 ? text : QColor(Qt::black);
}

void TrayIcon::repaint() {
    m_icon->setIcon(
        keyboardIcon(symbolColour(X11::systemTrayForeground(), QApplication::palette())));
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        repaint();
    }
    return QObject::eventFilter(watched, event);
}

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), m_menu(new QMenu), m_icon(new QSystemTrayIcon(this)) {
    QAction* open = m_menu->addAction(QStringLiteral("Open Keyglide"));
    connect(open, &QAction::triggered, this, &TrayIcon::openRequested);
    m_menu->addSeparator();
    QAction* settings = m_menu->addAction(QStringLiteral("Settings…"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, &TrayIcon::settingsRequested);
    QAction* quit = m_menu->addAction(QStringLiteral("Quit Keyglide"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &TrayIcon::quitRequested);

    repaint();
    // The desktop's palette changes with its theme (light to dark, say); the application hears
    // of it.
    qApp->installEventFilter(this);
    m_icon->setToolTip(QStringLiteral("Keyglide"));
    m_icon->setContextMenu(m_menu);
    // A left click opens the menu too, as a menu-bar item does.
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) {
                    m_menu->popup(QCursor::pos());
                }
            });
    m_icon->show();
}

TrayIcon::~TrayIcon() {
    delete m_menu;
}
