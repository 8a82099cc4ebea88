#include "desktopsession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/prctl.h>

namespace {

constexpr int toolTimeoutMs = 30000;
constexpr int windowManagerTimeoutMs = 20000;
const QRect otherWindowRect(60, 560, 360, 180);

bool run(const QStringList& command) {
    return XWindows::output(command.first(), command.mid(1)).has_value();
}

} // namespace

DesktopSession::DesktopSession(const QString& home) {
    for (const char* tool : {"xdotool", "xwininfo", "openbox", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            m_problem = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return;
        }
    }
    m_display = std::make_unique<XvfbDisplay>();
    if (!m_display->isRunning()) {
        m_problem = m_display->problem();
        return;
    }
    m_client = std::make_unique<X11Client>();
    if (!m_client->isConnected()) {
        m_problem = QStringLiteral("cannot connect to Xvfb");
        return;
    }
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_windowManager.start(QStandardPaths::findExecutable(QStringLiteral("openbox")),
                          {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(toolTimeoutMs) || !waitForWindowManager()) {
        m_problem = QStringLiteral("openbox did not start");
    }
}

DesktopSession::~DesktopSession() {
    if (m_tray.state() != QProcess::NotRunning) {
        m_tray.kill();
        m_tray.waitForFinished();
    }
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(5000)) {
            m_windowManager.kill();
            m_windowManager.waitForFinished();
        }
    }
    m_client.reset();
    m_display.reset();
}

bool DesktopSession::waitForWindowManager() {
    // An EWMH window manager announces itself on the root window once it manages the screen.
    xcb_connection_t* connection = m_client->connection();
    const xcb_atom_t check = m_client->atom("_NET_SUPPORTING_WM_CHECK");
    const QDeadlineTimer deadline(windowManagerTimeoutMs);
    while (!deadline.hasExpired()) {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, m_client->root(), check, XCB_ATOM_WINDOW, 0, 1),
                nullptr),
            &std::free);
        if (reply && xcb_get_property_value_length(reply.get()) > 0) {
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

bool DesktopSession::startTray() {
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) {
        return false;
    }
    m_tray.setStandardOutputFile(QProcess::nullDevice());
    m_tray.setStandardErrorFile(QProcess::nullDevice());
    m_tray.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_tray.start(trayer,
                 {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                  QStringLiteral("--height"), QStringLiteral("24")});
    if (!m_tray.waitForStarted(toolTimeoutMs)) {
        return false;
    }
    // A system tray owns the selection _NET_SYSTEM_TRAY_S<screen> while it runs.
    xcb_connection_t* connection = m_client->connection();
    const xcb_atom_t selection = m_client->atom("_NET_SYSTEM_TRAY_S0");
    const QDeadlineTimer deadline(windowManagerTimeoutMs);
    while (!deadline.hasExpired() && m_tray.state() == QProcess::Running) {
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(connection,
                                          xcb_get_selection_owner(connection, selection), nullptr),
            &std::free);
        if (reply && reply->owner != XCB_WINDOW_NONE) {
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

QList<DesktopSession::Window> DesktopSession::viewableWindows(qint64 pid) const {
    return XWindows::ofProcess(pid, true);
}

DesktopSession::Window DesktopSession::window(qint64 pid, int width) {
    if (pid == m_cachedPid && !m_cachedId.isEmpty()) {
        return XWindows::describe(m_cachedId);
    }
    const Window found = XWindows::ofProcess(pid, width);
    if (found.exists) {
        m_cachedPid = pid;
        m_cachedId = found.id;
    }
    return found;
}

QImage DesktopSession::grab() const {
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("keyglide-e2e-XXXXXX.png")));
    if (!file.open()) {
        return {};
    }
    file.close();
    if (!run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"),
              file.fileName()})) {
        return {};
    }
    return QImage(file.fileName()).convertToFormat(QImage::Format_RGB32);
}

bool DesktopSession::key(const QString& keys) {
    return run({QStringLiteral("xdotool"), QStringLiteral("key"), keys});
}

bool DesktopSession::type(const QString& text, int delayMs) {
    return run({QStringLiteral("xdotool"), QStringLiteral("type"), QStringLiteral("--delay"),
                QString::number(delayMs), text});
}

bool DesktopSession::click(const QPoint& point) {
    return run({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(point.x()),
                QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool DesktopSession::createOtherWindow() {
    xcb_connection_t* connection = m_client->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    m_other = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(
        connection, XCB_COPY_FROM_PARENT, m_other, screen->root,
        static_cast<int16_t>(otherWindowRect.x()), static_cast<int16_t>(otherWindowRect.y()),
        static_cast<uint16_t>(otherWindowRect.width()),
        static_cast<uint16_t>(otherWindowRect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const QByteArray title("another program");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_other, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.constData());
    xcb_map_window(connection, m_other);
    xcb_flush(connection);
    // The window manager places new windows itself; move this one below where the bubble opens.
    const QString id = QString::number(m_other);
    const QDeadlineTimer deadline(toolTimeoutMs);
    while (!deadline.hasExpired()) {
        const Window other = XWindows::describe(id);
        if (other.viewable && other.geometry.top() >= otherWindowRect.top()) {
            return true;
        }
        if (other.viewable) {
            run({QStringLiteral("xdotool"), QStringLiteral("windowmove"), id,
                 QString::number(otherWindowRect.x()), QString::number(otherWindowRect.y())});
        }
        QTest::qWait(100);
    }
    return false;
}

bool DesktopSession::clickOtherWindow() {
    const Window other = XWindows::describe(QString::number(m_other));
    return other.viewable && click(other.geometry.center());
}
