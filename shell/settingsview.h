#pragma once

#include "platform/autostart.h"

#include <QWidget>

class GlobalShortcut;
class QCheckBox;
class QLabel;
class QPushButton;
class ShortcutRecorder;
class ShortcutRegistry;

// The settings window: the bubble's global shortcut and launching at login. The shortcut
// registry stores the shortcut (or the desktop does, through its own dialog), the autostart entry
// stores the other; nothing else is kept. The shortcut section says what carries the shortcut in
// this session and, where nothing does, the command to bind in the desktop's own settings.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 420;
    static const QString loginErrorPrefix;

    // `shortcut` reports its state and decides what can be recorded; without it everything can.
    SettingsView(ShortcutRegistry* registry, GlobalShortcut* shortcut,
                 Autostart autostart = Autostart(), QWidget* parent = nullptr);

    bool launchAtLogin() const;
    // The last failure of a login-item change, empty when the last change worked.
    QString loginError() const;
    ShortcutRecorder* recorder() const { return m_recorder; }
    QCheckBox* launchAtLoginToggle() const { return m_launchAtLogin; }
    // Opens the desktop's own shortcut dialog; shown where the desktop keeps the binding.
    QPushButton* changeInDesktopButton() const { return m_changeInDesktop; }
    // Copies the command to bind; shown where no mechanism carries the shortcut.
    QPushButton* copyCommandButton() const { return m_copyCommand; }
    // A line about how the windows reach the display, shown with the shortcut; empty hides it.
    void setDisplayNotice(const QString& notice);

private:
    void setLaunchAtLogin(bool enabled);
    void setLoginError(const QString& error);
    void updateShortcutState();
    QString serviceText() const;

    Autostart m_autostart;
    GlobalShortcut* m_shortcut;
    ShortcutRecorder* m_recorder;
    QLabel* m_recorderHint;
    QWidget* m_desktopTrigger;
    QLabel* m_desktopTriggerText;
    QPushButton* m_changeInDesktop;
    QLabel* m_shortcutError;
    QLabel* m_service;
    QLabel* m_displayNotice;
    QWidget* m_command;
    QPushButton* m_copyCommand;
    QCheckBox* m_launchAtLogin;
    QLabel* m_loginError;
};
