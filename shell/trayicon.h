#pragma once

#include <QColor>
#include <QObject>

#include <optional>

class QMenu;
class QPalette;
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

    // The colour of the keyboard symbol on the panel: the tray's own foreground when it gives
    // one, else dark on a light desktop palette and white on a dark one.
    static QColor symbolColour(const std::optional<QColor>& trayForeground,
                               const QPalette& desktop);

signals:
    void openRequested();
    void settingsRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Draws the symbol anew in the colour the panel asks for now.
    void repaint();

    QMenu* m_menu;
    QSystemTrayIcon* m_icon;
};
