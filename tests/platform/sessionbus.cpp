#include "sessionbus.h"

#include "readydaemon.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    // The daemon writes its address, then a newline, once it accepts clients.
    const QByteArray configArgument = "--config-file=" + config.toLocal8Bit();
    const ReadyDaemon bus = ReadyDaemon::start(
        daemon.toLocal8Bit(),
        [&configArgument](int fd) {
            return std::vector<QByteArray>{configArgument, "--nofork",
                                           "--print-address=" + QByteArray::number(fd)};
        },
        startTimeoutMs);
    if (!bus.isReady()) {
        m_problem = QStringLiteral("dbus-daemon did not start");
        return;
    }
    m_pid = bus.pid;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.line.trimmed());
}

SessionBus::~SessionBus() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}
