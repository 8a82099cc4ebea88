#pragma once

#include <QProcess>
#include <QString>

// A desktop on the test's X server (started before the application): openbox as the window
// manager and, when asked, xcompmgr as the compositing manager. What it starts ends with it.
class TestDesktop {
public:
    // `home` is the window manager's home folder.
    explicit TestDesktop(const QString& home);
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // Why the desktop is not there (a tool is missing, ...); empty when it runs.
    QString problem() const { return m_problem; }

    // Starts the compositing manager and waits until it owns the screen's selection.
    bool startCompositor();
    // Stops it and waits until the selection is free again.
    bool stopCompositor();

private:
    QProcess m_windowManager;
    QProcess m_compositor;
    QString m_problem;
};
