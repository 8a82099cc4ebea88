#include "shell/appdelegate.h"

#include "platform/displaybackend.h"
#include "platform/globalshortcut.h"
#include "shell/launchflags.h"
#include "shell/notchcontroller.h"
#include "shell/settingsview.h"
#include "shell/trayicon.h"
#include "ui/appfont.h"
#include "ui/shortcutname.h"
#include "ui/shortcutregistry.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

QPointer<AppDelegate> AppDelegate::s_shared;

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent), m_shortcuts(new ShortcutRegistry(this)) {}

AppDelegate::~AppDelegate() {
    delete m_settings;
}

AppDelegate* AppDelegate::shared() {
    return s_shared;
}

NotchController* AppDelegate::notch() {
    if (m_launched && m_notch == nullptr) {
        buildNotch();
    }
    return m_notch;
}

void AppDelegate::buildNotch() {
    // The controller measures its typing metrics in this font.
    AppFont::registerFont();
    m_notch = new NotchController(nullptr, {}, {}, this);
}

void AppDelegate::applicationDidFinishLaunching() {
    s_shared = this;
    m_launched = true;
    LaunchFlags::migrateShortcut(*m_shortcuts);

    m_tray = new TrayIcon(this);
    connect(m_tray, &TrayIcon::openRequested, this, [this] { open(); });
    connect(m_tray, &TrayIcon::settingsRequested, this, &AppDelegate::openSettings);
    connect(m_tray, &TrayIcon::quitRequested, this, &AppDelegate::quit);

    m_globalShortcut = GlobalShortcut::create(m_shortcuts, ShortcutName::toggleBubble(), this);
    connect(m_globalShortcut, &GlobalShortcut::activated, this, &AppDelegate::toggle);

    m_firstLaunch = LaunchFlags::takeFirstLaunch();
    if (m_firstLaunch) {
        QTimer::singleShot(greetingDelayMs, this, [this] {
            m_greetingDue = !m_openedBefore;
            settleLaunch();
        });
    }
    // The bubble's window, screens and models take most of a launch, and the tray icon needs
    // none of them: they are built once the event loop has turned and the icon is up. Whatever
    // asks for the controller sooner builds it then.
    QTimer::singleShot(0, this, [this] { notch(); });
    // A desktop portal answers later, perhaps after a dialog of its own.
    connect(m_globalShortcut, &GlobalShortcut::stateChanged, this, &AppDelegate::settleLaunch);
    settleLaunch();
}

void AppDelegate::settleLaunch() {
    if (m_globalShortcut->state() == GlobalShortcut::State::pending) {
        return;
    }
    if (!m_shortcutReported) {
        m_shortcutReported = true;
        disconnect(m_globalShortcut, &GlobalShortcut::stateChanged, this,
                   &AppDelegate::settleLaunch);
        reportShortcut();
    }
    // After the report: the bubble opens over the settings window rather than being closed
    // by it, and not under the desktop's own shortcut dialog.
    if (m_greetingDue) {
        m_greetingDue = false;
        notch()->open();
    }
}

void AppDelegate::reportShortcut() {
    if (m_globalShortcut->state() != GlobalShortcut::State::unavailable) {
        return;
    }
    const QString line = QStringLiteral("keyglide: %1 To open the bubble with a key, bind the "
                                        "command \"%2\" in your desktop's keyboard shortcut "
                                        "settings.\n")
                             .arg(m_globalShortcut->problem(), GlobalShortcut::toggleCommand);
    std::fputs(qPrintable(line), stderr);
    if (m_firstLaunch) {
        openSettings();
    }
}

void AppDelegate::open(quint32 timestamp) {
    m_openedBefore = true;
    m_greetingDue = false;
    notch()->open(timestamp);
}

void AppDelegate::toggle(quint32 timestamp) {
    // Follows the intent, not what is on screen: a second press while the bubble is still
    // animating shut opens it again.
    NotchController* controller = notch();
    if (controller->wantsOpen()) {
        controller->close();
    } else {
        open(timestamp);
    }
}

void AppDelegate::openSettings() {
    if (!m_settings) {
        m_settings = new SettingsView(m_shortcuts, m_globalShortcut);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
        m_settings->setDisplayNotice(DisplayBackend::notice());
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void AppDelegate::quit() {
    QApplication::quit();
}
