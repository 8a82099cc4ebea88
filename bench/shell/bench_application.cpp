// What the running program costs a user's desktop: the real keyglide started on a desktop of its
// own (Xvfb, openbox and, when installed, trayer as the system tray) with a fresh home folder.
//
//   launch      from spawning the program until its tray icon is embedded in the tray and mapped;
//               the counter answers_ms is until its single-instance socket answers (the program
//               has run its launch sequence and turns its event loop)
//   first frame from `open` reaching the running instance over its socket until the bubble's
//               window is first drawn (the X server's damage report on that window), the bubble
//               closed and taken off screen before each opening
//   idle        resident memory 2 s after start, then CPU time over 10 s: with the bubble closed,
//               open on the auth screen (signed out), open on the game screen (signed in: caret
//               and glow animating), closed again after use, and closed after a played test
//               (a words 10 test typed through xdotool, its results saved, the leaderboard
//               opened by a click on its link); that last one also reports the resident memory
//               on the results (rss_results_MB) and on the leaderboard (rss_leaderboard_MB)
//
// The program is the one this benchmark was built with, or KEYGLIDE_BENCH_PROGRAM. The signed-in
// case needs the build's backend running (scripts/backend start): a throwaway account is signed
// up there through the program's own client, which leaves its session where the program finds it.

#include "account/accountmodel.h"
#include "account/backend.h"
#include "account/backendclient.h"
#include "account/filesessionstorage.h"
#include "desktopsession.h"
#include "platform/singleinstance.h"
#include "screenprobe.h"
#include "seededwords.h"
#include "x11client.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>

namespace {

constexpr int startTimeoutMs = 20000;
constexpr int settleMs = 1000;
constexpr int memoryAfterMs = 2000;
constexpr int cpuWindowMs = 10000;

// The played test: its words, typed at a speed the backend accepts, then time for the result to
// be saved and its figures to count up, and for the leaderboard to load.
constexpr quint64 wordSeed = 20261216;
constexpr int typingDelayMs = 160;
constexpr int resultsMs = 4000;
constexpr int leaderboardMs = 3000;
// The panel's height below the bubble's notch area, and the leaderboard's height below it, as
// the program makes them.
constexpr int panelExtraHeight = 460;
constexpr int leaderboardHeight = 400;

QString program() {
    const QString chosen = qEnvironmentVariable("KEYGLIDE_BENCH_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(KEYGLIDE_PROGRAM) : chosen;
}

// A window property's raw value, or empty when the window has none.
QByteArray propertyBytes(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                         xcb_atom_t type) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 64), nullptr);
    if (reply == nullptr) {
        return {};
    }
    QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                     xcb_get_property_value_length(reply));
    free(reply);
    return bytes;
}

std::vector<xcb_window_t> children(xcb_connection_t* connection, xcb_window_t window) {
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (reply == nullptr) {
        return {};
    }
    const xcb_window_t* first = xcb_query_tree_children(reply);
    std::vector<xcb_window_t> list(first, first + xcb_query_tree_children_length(reply));
    free(reply);
    return list;
}

// CPU seconds (user + system) the process has used so far.
double cpuSeconds(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The command name may hold spaces; the fields after it are plain.
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line: 11 and 12 after the name.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double residentMegabytes(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

void waitUntil(const QElapsedTimer& clock, qint64 ms) {
    const qint64 left = ms - clock.elapsed();
    if (left > 0) {
        QThread::msleep(static_cast<unsigned long>(left));
    }
}

QCoro::Task<QString> signUp(AccountModel& account) {
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    try {
        const AccountModel::SignUpOutcome outcome = co_await account.signUp(
            QStringLiteral("bench_") + tag, QStringLiteral("bench-%1@keyglide.test").arg(tag),
            QStringLiteral("bench password %1").arg(tag));
        if (outcome != AccountModel::SignUpOutcome::signedIn) {
            co_return QStringLiteral("the backend wants the e-mail confirmed");
        }
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

// Signs a new account up through the program's own client, keeping the session under
// `dataHome` as the program does; empty on success, else why not.
QString signUpInto(const QString& dataHome) {
    BackendClient client(
        Backend::url(), Backend::publishableKey(),
        std::make_unique<FileSessionStorage>(QDir(dataHome + QStringLiteral("/Keyglide/Session"))));
    AccountModel account(client);
    const QString problem = QCoro::waitFor(signUp(account));
    if (!problem.isEmpty()) {
        return QStringLiteral("cannot sign up at %1: %2").arg(Backend::url().toString(), problem);
    }
    return {};
}

// The desktop the program runs on, and the program's private folders.
class Desktop {
public:
    Desktop() : m_session(m_sessionHome.path()) {
        if (!m_session.problem().isEmpty()) {
            m_problem = m_session.problem();
            return;
        }
        if (!QFile::exists(program())) {
            m_problem = QStringLiteral("no program at %1").arg(program());
            return;
        }
        m_x11 = std::make_unique<X11Client>();
        if (m_session.startTray()) {
            findTrayWindows();
        }
    }

    ~Desktop() = default;

    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    QString problem() const { return m_problem; }
    bool hasTray() const { return !m_trayWindows.empty(); }

    // A fresh home for each start, past the first launch (no greeting opens the bubble); a
    // player's home has the words 10 mode and the seeded words.
    QProcessEnvironment freshEnvironment(bool player = false) {
        m_home = std::make_unique<QTemporaryDir>();
        const QDir home(m_home->path());
        for (const char* folder : {"config/Keyglide", "data", "cache", "runtime"}) {
            home.mkpath(QLatin1String(folder));
        }
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(home.filePath(QStringLiteral("config/Keyglide/Keyglide.conf")));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write("[General]\nhasLaunchedBefore=true\nmigratedShortcutToShift4=true\n");
            if (player) {
                settings.write("modeKind=words\nmodeAmount=10\n");
            }
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath("cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath("runtime"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The tray is the X11 one here, not a desktop's status-notifier service.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (player) {
            environment.insert(QStringLiteral("KEYGLIDE_WORD_SEED"), QString::number(wordSeed));
        }
        m_environment = environment;
        return environment;
    }

    QString socketPath() const {
        return SingleInstance(m_environment.value(QStringLiteral("XDG_RUNTIME_DIR"))).socketPath();
    }

    // Runs `keyglide <command>` beside the running one, as a user would.
    bool command(const QString& name) const {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program(), {QStringLiteral("--") + name});
        return process.waitForFinished(startTimeoutMs) && process.exitCode() == 0;
    }

    // The top-level window of the process that is `width` wide, or none.
    xcb_window_t windowOf(qint64 pid, int width) const {
        xcb_connection_t* connection = m_x11->connection();
        const xcb_atom_t pidAtom = m_x11->atom("_NET_WM_PID");
        std::vector<xcb_window_t> pending{m_x11->root()};
        while (!pending.empty()) {
            const xcb_window_t window = pending.back();
            pending.pop_back();
            const QByteArray owner = propertyBytes(connection, window, pidAtom, XCB_ATOM_CARDINAL);
            if (owner.size() == 4 && *reinterpret_cast<const quint32*>(owner.constData()) == pid) {
                xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
                    connection, xcb_get_geometry(connection, window), nullptr);
                const bool wide = geometry != nullptr && geometry->width == width;
                free(geometry);
                if (wide) {
                    return window;
                }
            }
            const std::vector<xcb_window_t> below = children(connection, window);
            pending.insert(pending.end(), below.begin(), below.end());
        }
        return XCB_WINDOW_NONE;
    }

    X11Client& x11() const { return *m_x11; }
    DesktopSession& session() { return m_session; }

    // Whether a window of the process is inside the tray and viewable.
    bool trayIconShown(qint64 pid) const {
        xcb_connection_t* connection = m_x11->connection();
        std::vector<xcb_window_t> pending = m_trayWindows;
        while (!pending.empty()) {
            const xcb_window_t window = pending.back();
            pending.pop_back();
            const QByteArray owner =
                propertyBytes(connection, window, m_pidAtom, XCB_ATOM_CARDINAL);
            if (owner.size() == 4 && *reinterpret_cast<const quint32*>(owner.constData()) == pid) {
                xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, window), nullptr);
                const bool viewable =
                    attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                free(attributes);
                if (viewable) {
                    return true;
                }
            }
            const std::vector<xcb_window_t> below = children(connection, window);
            pending.insert(pending.end(), below.begin(), below.end());
        }
        return false;
    }

private:
    // The tray's own windows, wherever the window manager framed them.
    void findTrayWindows() {
        m_pidAtom = m_x11->atom("_NET_WM_PID");
        xcb_connection_t* connection = m_x11->connection();
        poll([&] {
            m_trayWindows.clear();
            std::vector<xcb_window_t> pending{m_x11->root()};
            while (!pending.empty()) {
                const xcb_window_t window = pending.back();
                pending.pop_back();
                const QByteArray wmClass =
                    propertyBytes(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
                if (wmClass.split('\0').value(1).toLower() == "trayer") {
                    m_trayWindows.push_back(window);
                    continue;
                }
                const std::vector<xcb_window_t> below = children(connection, window);
                pending.insert(pending.end(), below.begin(), below.end());
            }
            return !m_trayWindows.empty();
        });
    }

    template <typename Done>
    static bool poll(Done done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > startTimeoutMs) {
                return false;
            }
            QThread::msleep(10);
        }
        return true;
    }

    QTemporaryDir m_sessionHome;
    DesktopSession m_session;
    std::unique_ptr<X11Client> m_x11;
    std::vector<xcb_window_t> m_trayWindows;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_environment;
    QString m_problem;
};

Desktop* desktop = nullptr;

// One running program, from its spawn to its quit.
class Keyglide {
public:
    explicit Keyglide(bool signedIn = false, bool player = false) {
        const QProcessEnvironment environment = desktop->freshEnvironment(player);
        if (signedIn) {
            m_problem = signUpInto(environment.value(QStringLiteral("XDG_DATA_HOME")));
            if (!m_problem.isEmpty()) {
                return;
            }
        }
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_sinceSpawn.start();
        m_process.start(program(), {});
        m_process.waitForStarted(startTimeoutMs);
    }

    ~Keyglide() {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        if (!desktop->command(QStringLiteral("quit")) ||
            !m_process.waitForFinished(startTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    Keyglide(const Keyglide&) = delete;
    Keyglide& operator=(const Keyglide&) = delete;

    // Why the program could not be started as asked, empty when it was.
    QString problem() const { return m_problem; }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    const QElapsedTimer& sinceSpawn() const { return m_sinceSpawn; }

    // Waits until the tray shows the icon (when there is a tray) and the instance socket
    // answers, noting when each happened; false when the program did not get there.
    bool waitUntilReady() {
        QLocalSocket socket;
        bool asked = false;
        const bool tray = desktop->hasTray();
        while ((!m_answeredMs || (tray && !m_trayMs)) && m_sinceSpawn.elapsed() < startTimeoutMs) {
            if (!running()) {
                return false;
            }
            if (!m_answeredMs) {
                if (socket.state() != QLocalSocket::ConnectedState) {
                    socket.abort();
                    socket.connectToServer(desktop->socketPath());
                    asked = false;
                }
                if (socket.state() == QLocalSocket::ConnectedState && !asked) {
                    // Not a command: the program answers "unknown" and does nothing.
                    socket.write("ping\n");
                    socket.flush();
                    asked = true;
                }
                if (asked && (socket.canReadLine() || socket.waitForReadyRead(1))) {
                    m_answeredMs = static_cast<double>(m_sinceSpawn.nsecsElapsed()) / 1e6;
                }
            }
            if (tray && !m_trayMs && desktop->trayIconShown(pid())) {
                m_trayMs = static_cast<double>(m_sinceSpawn.nsecsElapsed()) / 1e6;
            }
            QThread::usleep(500);
        }
        return m_answeredMs && (!tray || m_trayMs);
    }

    double trayMs() const { return m_trayMs.value_or(0); }
    double answeredMs() const { return m_answeredMs.value_or(0); }

private:
    QProcess m_process;
    QElapsedTimer m_sinceSpawn;
    std::optional<double> m_trayMs;
    std::optional<double> m_answeredMs;
    QString m_problem;
};

bool usable(benchmark::State& state) {
    if (!desktop->problem().isEmpty()) {
        state.SkipWithError(qPrintable(desktop->problem()));
        return false;
    }
    return true;
}

void launch(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    double answered = 0;
    while (state.KeepRunning()) {
        Keyglide keyglide;
        if (!keyglide.waitUntilReady()) {
            state.SkipWithError("the program did not come up");
            return;
        }
        // Without a tray the launch ends when the program answers.
        state.SetIterationTime((desktop->hasTray() ? keyglide.trayMs() : keyglide.answeredMs()) /
                               1000.0);
        answered += keyglide.answeredMs();
    }
    state.counters["answers_ms"] = benchmark::Counter(answered, benchmark::Counter::kAvgIterations);
    state.counters["tray"] = desktop->hasTray() ? 1 : 0;
}

// The bubble's panel: as wide as the program makes it.
constexpr int panelWidth = 940;
// Longer than the closing animation and the delay before the panel leaves the screen.
constexpr int closedAfterMs = 1500;

// Reports when a window is drawn on, through the X server's DAMAGE extension.
class DamageWatch {
public:
    DamageWatch(X11Client& x11, xcb_window_t window) : m_x11(x11) {
        xcb_connection_t* connection = x11.connection();
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection, &xcb_damage_id);
        if (extension == nullptr || extension->present == 0) {
            return;
        }
        free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1),
                                            nullptr));
        m_event = extension->first_event + XCB_DAMAGE_NOTIFY;
        m_damage = xcb_generate_id(connection);
        xcb_damage_create(connection, m_damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(connection);
    }
    ~DamageWatch() {
        if (m_damage != 0) {
            xcb_damage_destroy(m_x11.connection(), m_damage);
            xcb_flush(m_x11.connection());
        }
    }
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    bool isWatching() const { return m_damage != 0; }

    // Forgets the drawing so far, so that the next drawing is reported.
    void reset() {
        xcb_damage_subtract(m_x11.connection(), m_damage, XCB_NONE, XCB_NONE);
        xcb_flush(m_x11.connection());
        while (xcb_generic_event_t* event = m_x11.waitForEvent(0)) {
            free(event);
        }
    }

    // Waits for the window to be drawn on; false after `timeoutMs` without.
    bool waitForDrawing(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            xcb_generic_event_t* event =
                m_x11.waitForEvent(static_cast<int>(timeoutMs - clock.elapsed()));
            if (event == nullptr) {
                return false;
            }
            const bool drawn = (event->response_type & 0x7f) == m_event;
            free(event);
            if (drawn) {
                return true;
            }
        }
        return false;
    }

private:
    X11Client& m_x11;
    xcb_damage_damage_t m_damage = 0;
    uint8_t m_event = 0;
};

void firstFrame(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    Keyglide keyglide;
    if (!keyglide.waitUntilReady()) {
        state.SkipWithError("the program did not come up");
        return;
    }
    QThread::msleep(settleMs);
    const xcb_window_t panel = desktop->windowOf(keyglide.pid(), panelWidth);
    if (panel == XCB_WINDOW_NONE) {
        state.SkipWithError("no panel window");
        return;
    }
    DamageWatch damage(desktop->x11(), panel);
    if (!damage.isWatching()) {
        state.SkipWithError("the X server has no DAMAGE extension");
        return;
    }
    while (state.KeepRunning()) {
        damage.reset();
        // One command a connection, as a second launch sends it; timed from its sending.
        QLocalSocket socket;
        socket.connectToServer(desktop->socketPath());
        if (!socket.waitForConnected(startTimeoutMs)) {
            state.SkipWithError("the program's socket does not answer");
            return;
        }
        QElapsedTimer sinceCommand;
        sinceCommand.start();
        socket.write("open\n");
        socket.flush();
        if (!damage.waitForDrawing(startTimeoutMs)) {
            state.SkipWithError("the bubble was not drawn");
            return;
        }
        state.SetIterationTime(static_cast<double>(sinceCommand.nsecsElapsed()) / 1e9);
        QThread::msleep(settleMs);
        if (!desktop->command(QStringLiteral("toggle"))) {
            state.SkipWithError("keyglide --toggle failed");
            return;
        }
        QThread::msleep(closedAfterMs);
    }
}

enum class Bubble { closed, open, openSignedIn, closedAfterUse, closedAfterPlay };

// Plays a words 10 test on the open game screen, waits for its results, then opens the
// leaderboard by its link and goes back; empty on success, else what went wrong.
QString play(benchmark::State& state, const Keyglide& keyglide) {
    DesktopSession& session = desktop->session();
    if (!session.type(seededWords(wordSeed).join(QLatin1Char(' ')), typingDelayMs)) {
        return QStringLiteral("xdotool could not type");
    }
    QThread::msleep(resultsMs);
    state.counters["rss_results_MB"] = residentMegabytes(keyglide.pid());
    const DesktopSession::Window panel = session.window(keyglide.pid(), panelWidth);
    const int notchHeight = panel.geometry.height() - panelExtraHeight;
    const std::optional<QPoint> link =
        ScreenProbe(session.grab()).leaderboardLink(panel.geometry, notchHeight);
    if (!link || !session.click(*link)) {
        return QStringLiteral("no leaderboard link to click");
    }
    QThread::msleep(leaderboardMs);
    const int height = ScreenProbe(session.grab()).bubbleHeight(panel.geometry);
    if (qAbs(height - (notchHeight + leaderboardHeight)) > 4) {
        return QStringLiteral("the leaderboard did not open");
    }
    state.counters["rss_leaderboard_MB"] = residentMegabytes(keyglide.pid());
    if (!session.key(QStringLiteral("Escape"))) {
        return QStringLiteral("xdotool could not press Escape");
    }
    QThread::msleep(settleMs);
    return {};
}

void idle(benchmark::State& state, Bubble bubble) {
    if (!usable(state)) {
        return;
    }
    while (state.KeepRunning()) {
        const bool player = bubble == Bubble::closedAfterPlay;
        Keyglide keyglide(bubble == Bubble::openSignedIn || player, player);
        if (!keyglide.problem().isEmpty()) {
            state.SkipWithError(qPrintable(keyglide.problem()));
            return;
        }
        if (!keyglide.waitUntilReady()) {
            state.SkipWithError("the program did not come up");
            return;
        }
        waitUntil(keyglide.sinceSpawn(), memoryAfterMs);
        state.counters["rss_start_MB"] = residentMegabytes(keyglide.pid());
        if (bubble != Bubble::closed) {
            if (!desktop->command(QStringLiteral("open"))) {
                state.SkipWithError("keyglide --open failed");
                return;
            }
            QThread::msleep(settleMs);
        }
        if (player) {
            if (const QString problem = play(state, keyglide); !problem.isEmpty()) {
                state.SkipWithError(qPrintable(problem));
                return;
            }
        }
        if (bubble == Bubble::closedAfterUse || player) {
            if (!desktop->command(QStringLiteral("toggle"))) {
                state.SkipWithError("keyglide --toggle failed");
                return;
            }
            QThread::msleep(settleMs);
        }

        QElapsedTimer window;
        const double before = cpuSeconds(keyglide.pid());
        window.start();
        QThread::msleep(cpuWindowMs);
        const double used = cpuSeconds(keyglide.pid()) - before;
        const double seconds = static_cast<double>(window.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["cpu_ms"] = used * 1000;
        state.counters["cpu_percent"] = 100 * used / seconds;
        state.counters["rss_end_MB"] = residentMegabytes(keyglide.pid());
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Desktop stage;
    desktop = &stage;

    benchmark::RegisterBenchmark("launch to tray icon", launch)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("first frame after --open", firstFrame)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("idle, bubble closed", idle, Bubble::closed)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("idle, bubble open, signed out", idle, Bubble::open)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("idle, bubble open, signed in", idle, Bubble::openSignedIn)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("idle, bubble closed after use", idle, Bubble::closedAfterUse)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);

    benchmark::RegisterBenchmark("idle, bubble closed after a test and the leaderboard", idle,
                                 Bubble::closedAfterPlay)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!stage.problem().isEmpty()) {
        std::fprintf(stderr, "bench_application: %s\n", qPrintable(stage.problem()));
    } else if (!stage.hasTray()) {
        std::fprintf(stderr, "bench_application: no tray host (trayer); the launch is timed until "
                             "the program answers on its socket\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
