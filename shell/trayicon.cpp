#include "shell/trayicon.h"

#include "game/common/icons.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

QIcon keyboardIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(Icons::pixmap(QStringLiteral("keyboard.fill"), size, Qt::white, 1.0));
    }
    return icon;
}

} // namespace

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

    m_icon->setIcon(keyboardIcon());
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
