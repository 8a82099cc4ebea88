#pragma once

#include "x11client.h"
#include "xvfbdisplay.h"
#include "xwindows.h"

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>

#include <memory>

// A desktop for a program under test: a private X server with openbox as its window manager,
// synthetic input through xdotool, screenshots of the whole screen, and one plain window of
// another client to click into. Everything it starts ends with it.
class DesktopSession {
public:
    using Window = XWindows::Window;

    // `home` is the window manager's home folder.
    explicit DesktopSession(const QString& home);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Why the session cannot run (a tool is missing, ...); empty when it runs.
    QString problem() const { return m_problem; }

    // The top-level window of process `pid` that is `width` wide.
    Window window(qint64 pid, int width);
    // The whole screen as it is now (a null image when the grab fails).
    QImage grab() const;

    // xdotool's key names, for example "shift+4" or "Return".
    bool key(const QString& keys);
    // Types `text` with `delayMs` between key presses.
    bool type(const QString& text, int delayMs = 40);
    bool click(const QPoint& point);

    // Starts trayer as the system tray; false when it is missing or no tray appears.
    bool startTray();
    // The mapped windows of process `pid` (xdotool's search may add a few of other clients).
    QList<Window> viewableWindows(qint64 pid) const;

    // Maps the other client's window in the lower left of the screen and waits until it shows.
    bool createOtherWindow();
    bool clickOtherWindow();

private:
    bool waitForWindowManager();

    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<X11Client> m_client;
    QProcess m_windowManager;
    QProcess m_tray;
    QString m_problem;
    QString m_cachedId;
    qint64 m_cachedPid = 0;
    uint32_t m_other = 0;
};
