#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A Wayland session for a program under test: Debian's weston on its headless backend with
// XWayland, on a socket of its own in a runtime folder of its own. Once it runs, DISPLAY names its
// XWayland in this process too, for the X tools that read the program's windows. It ends with
// everything it started.
class WestonSession {
public:
    static constexpr int width = 1280;
    static constexpr int height = 800;

    WestonSession();
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    // Why the session cannot run (weston or Xwayland missing, ...); empty when it runs.
    QString problem() const { return m_problem; }

    // The runtime folder holding the Wayland socket, and the socket's name (WAYLAND_DISPLAY).
    QString runtimeFolder() const { return m_runtime.path(); }
    QString socketName() const { return m_socket; }
    // XWayland's display (":N").
    QString xDisplay() const { return m_xDisplay; }

    // A session's variables on top of `environment`: XDG_SESSION_TYPE, WAYLAND_DISPLAY, DISPLAY and
    // XDG_RUNTIME_DIR, and no QT_QPA_PLATFORM.
    void addTo(QProcessEnvironment& environment) const;

    // weston's log, for failure messages.
    QString log() const;

private:
    QTemporaryDir m_runtime;
    QProcess m_weston;
    QString m_socket;
    QString m_xDisplay;
    QString m_problem;
};
