#include "testdesktop.h"

#include "x11client.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/prctl.h>

namespace {

// Bounds a tool that does not come up; not a pause.
constexpr int startTimeoutMs = 20000;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

bool hasWindowManager(const X11Client& client) {
    // An EWMH window manager announces itself on the root window once it manages the screen.
    xcb_connection_t* connection = client.connection();
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, client.root(),
                                                client.atom("_NET_SUPPORTING_WM_CHECK"),
                                                XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    return reply && xcb_get_property_value_length(reply.get()) > 0;
}

bool hasCompositor(const X11Client& client) {
    xcb_connection_t* connection = client.connection();
    const Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, client.atom("_NET_WM_CM_S0")), nullptr),
        &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

// Waits until `condition` holds for a fresh look at the server.
template <typename Condition>
bool waitFor(Condition condition) {
    const X11Client client;
    if (!client.isConnected()) {
        return false;
    }
    return QTest::qWaitFor([&] { return condition(client); }, startTimeoutMs);
}

bool start(QProcess& process, const QString& tool, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) {
        return false;
    }
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(path, arguments);
    return process.waitForStarted(startTimeoutMs);
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

TestDesktop::TestDesktop(const QString& home) {
    for (const char* tool : {"openbox", "xcompmgr", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_problem = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return;
        }
    }
    QDir().mkpath(home);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    m_windowManager.setProcessEnvironment(environment);
    if (!start(m_windowManager, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}) ||
        !waitFor(hasWindowManager)) {
        m_problem = QStringLiteral("openbox did not start");
    }
}

TestDesktop::~TestDesktop() {
    stop(m_compositor);
    stop(m_windowManager);
}

bool TestDesktop::startCompositor() {
    return start(m_compositor, QStringLiteral("xcompmgr"), {}) && waitFor(hasCompositor);
}

bool TestDesktop::stopCompositor() {
    stop(m_compositor);
    return waitFor([](const X11Client& client) { return !hasCompositor(client); });
}
