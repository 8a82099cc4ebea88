#include "shell/appdelegate.h"

#include "game/common/appfont.h"
#include "game/common/shortcutname.h"
#include "game/common/shortcutregistry.h"
#include "platform/globalshortcut.h"
#include "shell/launchflags.h"
#include "shell/notchcontroller.h"
#include "shell/settingsview.h"
#include "shell/trayicon.h"

#include <QApplication>
#include <QTimer>

QPointer<AppDelegate> AppDelegate::s_shared;

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent), m_shortcuts(new ShortcutRegistry(this)) {}

AppDelegate::~AppDelegate() {
    delete m_settings;
}

AppDelegate* AppDelegate::shared() {
    return s_shared;
}

void AppDelegate::applicationDidFinishLaunching() {
    s_shared = this;
    // The controller measures its typing metrics in this font.
    AppFont::registerFont();
    m_notch = new NotchController(nullptr, {}, {}, this);

    LaunchFlags::migrateShortcut(*m_shortcuts);

    m_globalShortcut = new GlobalShortcut(m_shortcuts, ShortcutName::toggleBubble(), this);
    connect(m_globalShortcut, &GlobalShortcut::activated, this, &AppDelegate::toggle);

    m_tray = new TrayIcon(this);
    connect(m_tray, &TrayIcon::openRequested, this, [this] { m_notch->open(); });
    connect(m_tray, &TrayIcon::settingsRequested, this, &AppDelegate::openSettings);
    connect(m_tray, &TrayIcon::quitRequested, this, &AppDelegate::quit);

    if (LaunchFlags::takeFirstLaunch()) {
        QTimer::singleShot(greetingDelayMs, this, [this] { m_notch->open(); });
    }
}

void AppDelegate::toggle(quint32 timestamp) {
    // Follows the intent, not what is on screen: a second press while the bubble is still
    // animating shut opens it again.
    if (m_notch->wantsOpen()) {
        m_notch->close();
    } else {
        m_notch->open(timestamp);
    }
}

void AppDelegate::openSettings() {
    if (!m_settings) {
        m_settings = new SettingsView(m_shortcuts, m_globalShortcut);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void AppDelegate::quit() {
    QApplication::quit();
}
