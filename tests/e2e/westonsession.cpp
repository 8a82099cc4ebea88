#include "westonsession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

// weston starts in well under a second; this bounds a broken start on a loaded machine.
constexpr int startTimeoutMs = 30000;

} // namespace

WestonSession::WestonSession() {
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty()) {
        m_problem = QStringLiteral("weston is not installed");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty()) {
        m_problem = QStringLiteral("Xwayland is not installed");
        return;
    }
    // A Wayland compositor wants its runtime folder to be its user's alone.
    if (!m_runtime.isValid() ||
        !QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner)) {
        m_problem = QStringLiteral("no runtime folder for weston");
        return;
    }
    m_socket = QStringLiteral("keyglide-test-%1").arg(QCoreApplication::applicationPid());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_weston.setProcessEnvironment(environment);
    m_weston.setStandardOutputFile(QProcess::nullDevice());
    m_weston.setStandardErrorFile(QProcess::nullDevice());
    m_weston.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_weston.start(weston,
                   {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--xwayland"),
                    QStringLiteral("--no-config"), QStringLiteral("--idle-time=0"),
                    QStringLiteral("--socket=") + m_socket, QStringLiteral("--width=%1").arg(width),
                    QStringLiteral("--height=%1").arg(height),
                    QStringLiteral("--log=") + QDir(m_runtime.path()).filePath("weston.log")});
    if (!m_weston.waitForStarted(startTimeoutMs)) {
        m_problem = QStringLiteral("weston did not start");
        return;
    }

    // weston names the X display it serves for XWayland in its log once it listens on it.
    const QRegularExpression listening(QStringLiteral(R"(xserver listening on display (:\d+))"));
    const QDeadlineTimer deadline(startTimeoutMs);
    while (m_xDisplay.isEmpty() && !deadline.hasExpired() &&
           m_weston.state() == QProcess::Running) {
        if (QFile::exists(QDir(m_runtime.path()).filePath(m_socket))) {
            m_xDisplay = listening.match(log()).captured(1);
        }
        if (m_xDisplay.isEmpty()) {
            QTest::qWait(50);
        }
    }
    if (m_xDisplay.isEmpty()) {
        m_problem = QStringLiteral("weston did not start with XWayland: ") + log().right(600);
        return;
    }
    qputenv("DISPLAY", m_xDisplay.toLocal8Bit());
}

WestonSession::~WestonSession() {
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(5000)) {
            m_weston.kill();
            m_weston.waitForFinished();
        }
    }
}

void WestonSession::addTo(QProcessEnvironment& environment) const {
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    environment.insert(QStringLiteral("DISPLAY"), m_xDisplay);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
}

QString WestonSession::log() const {
    QFile file(QDir(m_runtime.path()).filePath(QStringLiteral("weston.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
