#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;

// The "Keyglide" icon in the system tray and its menu. Where the desktop has no tray (stock
// GNOME) nothing shows, and the shortcut and the command line still reach the bubble.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    QMenu* menu() const { return m_menu; }
    QSystemTrayIcon* icon() const { return m_icon; }

signals:
    void openRequested();
    void settingsRequested();
    void quitRequested();

private:
    QMenu* m_menu;
    QSystemTrayIcon* m_icon;
};
