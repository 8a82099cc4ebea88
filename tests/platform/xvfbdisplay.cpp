#include "xvfbdisplay.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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
    int fds[2];
    if (pipe(fds) != 0) {
        m_problem = QStringLiteral("no pipe for Xvfb");
        return;
    }
    const QByteArray program = xvfb.toLocal8Bit();
    const QByteArray fd = QByteArray::number(fds[1]);
    const QByteArray screen =
        QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Quiet, and gone with the test even when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // -noreset: by default the server resets when its last client leaves, and refuses the
        // next connection for a moment; a test may connect and leave several times.
        execl(program.constData(), "Xvfb", "-displayfd", fd.constData(), "-screen", "0",
              screen.constData(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        m_problem = QStringLiteral("cannot start Xvfb");
        return;
    }
    m_pid = pid;

    // Xvfb writes the display number it chose, then a newline, once it accepts clients.
    QByteArray number;
    pollfd reader{fds[0], POLLIN, 0};
    while (!number.endsWith('\n') && poll(&reader, 1, startTimeoutMs) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1) {
            break;
        }
        number += c;
    }
    close(fds[0]);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        m_problem = QStringLiteral("Xvfb did not start");
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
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
