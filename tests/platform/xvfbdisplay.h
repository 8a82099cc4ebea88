#pragma once

#include <QSize>
#include <QString>

#include <sys/types.h>

// A private X server for a test process: Xvfb on a display number it picks itself. Start it
// before the QApplication so that Qt connects to it (DISPLAY and QT_QPA_PLATFORM=xcb are set).
class XvfbDisplay {
public:
    // One screen of `size` pixels.
    explicit XvfbDisplay(QSize size = {1280, 800});
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const { return m_pid > 0; }
    // Why there is no display ("Xvfb is not installed", ...), for a QSKIP.
    QString problem() const { return m_problem; }

    // Runs a tool (xdotool, ...) against this display; false when it is missing or fails.
    static bool run(const QString& program, const QStringList& arguments);

private:
    pid_t m_pid = -1;
    QString m_problem;
};
