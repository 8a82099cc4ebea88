#include "xvfbdisplay.h"

#include "readydaemon.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Xvfb needs a moment to load its keymap; this bounds a broken start, it is not a pause.
constexpr int startTimeoutMs = 20000;

} // namespace

XvfbDisplay::XvfbDisplay(QSize size) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_problem = QStringLiteral("Xvfb is not installed");
        return;
    }
    const QByteArray screen =
        QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
    // Xvfb writes the display number it chose, then a newline, once it accepts clients.
    // -noreset: by default the server resets when its last client leaves, and refuses the next
    // connection for a moment; a test may connect and leave several times.
    const ReadyDaemon server = ReadyDaemon::start(
        xvfb.toLocal8Bit(),
        [&screen](int fd) {
            return std::vector<QByteArray>{
                "-displayfd", QByteArray::number(fd), "-screen", "0", screen, "-nolisten", "tcp",
                "-noreset"};
        },
        startTimeoutMs);
    bool ok = false;
    const int display = server.line.trimmed().toInt(&ok);
    if (!server.isReady() || !ok) {
        m_problem = QStringLiteral("Xvfb did not start");
        if (server.isReady()) {
            kill(server.pid, SIGKILL);
            waitpid(server.pid, nullptr, 0);
        }
        return;
    }
    m_pid = server.pid;
    qputenv("DISPLAY", ":" + QByteArray::number(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
}

XvfbDisplay::~XvfbDisplay() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

bool XvfbDisplay::run(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    return !path.isEmpty() && QProcess::execute(path, arguments) == 0;
}
