#pragma once

#include <QObject>
#include <QPointer>

class GlobalShortcut;
class NotchController;
class SettingsView;
class ShortcutRegistry;
class TrayIcon;

// The application's outermost shell: runs the launch sequence, owns the notch controller, the
// global shortcut, the tray icon and the settings window for the life of the process.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // The first launch opens the bubble by itself this long after start-up.
    static constexpr int greetingDelayMs = 600;

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The running delegate once launched, else null.
    static AppDelegate* shared();

    // The launch sequence: shortcut migration, tray, shortcut handler and the first launch's
    // greeting; the font and the controller follow once the event loop has put the tray icon
    // up. Where no global shortcut can work, one line on stderr says which command to bind, and
    // the first launch also opens the settings window that shows it. The greeting waits for the
    // shortcut's first answer from the desktop, if it is not in yet.
    void applicationDidFinishLaunching();

    // The controller, built here if the launch has not built it yet; null before the launch.
    NotchController* notch();
    ShortcutRegistry* shortcuts() const { return m_shortcuts; }
    GlobalShortcut* globalShortcut() const { return m_globalShortcut; }
    TrayIcon* tray() const { return m_tray; }

    // Opens the bubble (a command, the tray). Any opening makes the first launch's greeting moot:
    // it would reopen a bubble the user may have closed since.
    void open(quint32 timestamp = 0);
    // Opens the bubble when closed (or closing), closes it when open (or opening).
    void toggle(quint32 timestamp = 0);
    // Shows the settings window, or brings it forward.
    void openSettings();
    void quit();

private:
    void settleLaunch();
    void buildNotch();
    void reportShortcut();

    static QPointer<AppDelegate> s_shared;

    ShortcutRegistry* m_shortcuts;
    NotchController* m_notch = nullptr;
    GlobalShortcut* m_globalShortcut = nullptr;
    TrayIcon* m_tray = nullptr;
    QPointer<SettingsView> m_settings;
    bool m_launched = false;
    bool m_firstLaunch = false;
    bool m_greetingDue = false;
    bool m_openedBefore = false;
    bool m_shortcutReported = false;
};
