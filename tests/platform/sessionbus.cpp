#include "sessionbus.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Bounds a broken start; the daemon is ready in milliseconds.
constexpr int startTimeoutMs = 20000;

// Anyone may own any name and send anything: the test plays both the portal and its callers.
QByteArray configuration(const QString& socketDir) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           socketDir.toUtf8() +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

} // namespace

SessionBus::SessionBus() {
    // Until the daemon runs, nothing reaches a bus of the machine's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/keyglide-test-bus");
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_problem = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(configuration(m_dir.path())) < 0) {
        m_problem = QStringLiteral("cannot write the bus configuration");
        return;
    }
    file.close();
    int fds[2];
    if (pipe(fds) != 0) {
        m_problem = QStringLiteral("no pipe for dbus-daemon");
        return;
    }
    const QByteArray program = daemon.toLocal8Bit();
    const QByteArray configArgument = "--config-file=" + config.toLocal8Bit();
    const QByteArray addressArgument = "--print-address=" + QByteArray::number(fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Gone with the test even when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program.constData(), "dbus-daemon", configArgument.constData(), "--nofork",
              addressArgument.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        m_problem = QStringLiteral("cannot start dbus-daemon");
        return;
    }
    m_pid = pid;

    // The daemon writes its address, then a newline, once it accepts clients.
    QByteArray address;
    pollfd reader{fds[0], POLLIN, 0};
    while (!address.endsWith('\n') && poll(&reader, 1, startTimeoutMs) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1) {
            break;
        }
        address += c;
    }
    close(fds[0]);
    if (!address.endsWith('\n')) {
        m_problem = QStringLiteral("dbus-daemon did not start");
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
}

SessionBus::~SessionBus() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}
