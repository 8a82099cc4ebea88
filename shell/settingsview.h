#pragma once

#include "platform/autostart.h"

#include <QWidget>

class GlobalShortcut;
class QCheckBox;
class QLabel;
class ShortcutRecorder;
class ShortcutRegistry;

// The settings window: the bubble's global shortcut and launching at login. The shortcut
// registry stores the shortcut, the autostart entry stores the other; nothing else is kept.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 420;
    static const QString loginErrorPrefix;
    // The command a Wayland desktop's own shortcut settings should run.
    static const QString toggleCommand;

    // `shortcut` reports grab errors and decides what can be recorded; without it everything can.
    SettingsView(ShortcutRegistry* registry, GlobalShortcut* shortcut,
                 Autostart autostart = Autostart(), QWidget* parent = nullptr);

    bool launchAtLogin() const;
    // The last failure of a login-item change, empty when the last change worked.
    QString loginError() const;
    ShortcutRecorder* recorder() const { return m_recorder; }
    QCheckBox* launchAtLoginToggle() const { return m_launchAtLogin; }

private:
    void setLaunchAtLogin(bool enabled);
    void setLoginError(const QString& error);
    void updateShortcutError();

    Autostart m_autostart;
    GlobalShortcut* m_shortcut;
    ShortcutRecorder* m_recorder;
    QLabel* m_shortcutError;
    QCheckBox* m_launchAtLogin;
    QLabel* m_loginError;
};
