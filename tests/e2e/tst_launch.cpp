#include "desktopsession.h"
#include "programhome.h"
#include "waituntil.h"
#include "xwindows.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/prctl.h>

namespace {

constexpr int startTimeoutMs = 30000;
constexpr int screenTimeoutMs = 15000;
constexpr int panelWidth = 940;
constexpr int screenWidth = 1280;

// A key of the launcher entry's main group, as written.
QString desktopEntryValue(const QString& key) {
    QFile file(QStringLiteral(KEYGLIDE_SOURCE_DIR "/data/io.keyglide.Keyglide.desktop"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        } else if (inMainGroup && line.startsWith(key + QLatin1Char('='))) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

} // namespace

// How the program is started on a desktop: from the launcher entry (menu or application grid),
// again while it runs, and by commands from a terminal with no display (over ssh, or a shortcut
// of a desktop whose environment lacks it). The real program on a private X server with openbox.
class LaunchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void entryOpensTheBubble();
    void windowsMatchTheEntry();
    void toggleWithoutDisplay();
    void entryAgainOpensTheBubble();
    void quitWithoutDisplay();

private:
    // The entry's command line with the built program in place of its name.
    QStringList entryCommand() const;
    // Runs the program to its end; its exit code and standard error.
    std::pair<int, QString> run(const QStringList& command, bool withDisplay);
    bool isOpenAtTopCentre();
    bool isClosed();

    std::unique_ptr<DesktopSession> m_session;
    ProgramHome m_home;
    QProcess m_program;
    QByteArray m_stderr;
    bool m_broken = false;
};

void LaunchTest::initTestCase() {
    QVERIFY(m_home.isValid());
    m_session =
        std::make_unique<DesktopSession>(m_home.environment().value(QStringLiteral("HOME")));
    if (!m_session->problem().isEmpty()) {
        QSKIP(qPrintable(m_session->problem()));
    }
}

void LaunchTest::init() {
    if (m_broken) {
        QSKIP("an earlier step failed");
    }
}

void LaunchTest::cleanup() {
    if (QTest::currentTestFailed()) {
        m_broken = true;
        m_stderr += m_program.readAllStandardError();
        qWarning().noquote() << "keyglide's stderr:\n" << QString::fromLocal8Bit(m_stderr);
    }
}

void LaunchTest::cleanupTestCase() {
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    m_session.reset();
}

QStringList LaunchTest::entryCommand() const {
    QStringList command = desktopEntryValue(QStringLiteral("Exec")).split(QLatin1Char(' '));
    if (command.first() == QLatin1String("keyglide")) {
        command.first() = QStringLiteral(KEYGLIDE_EXECUTABLE);
    }
    return command;
}

std::pair<int, QString> LaunchTest::run(const QStringList& command, bool withDisplay) {
    QProcessEnvironment environment = m_home.environment();
    if (!withDisplay) {
        environment.remove(QStringLiteral("DISPLAY"));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(startTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

bool LaunchTest::isOpenAtTopCentre() {
    const DesktopSession::Window panel = m_session->window(m_program.processId(), panelWidth);
    return panel.viewable && panel.geometry.top() == 0 &&
           panel.geometry.left() == (screenWidth - panelWidth) / 2;
}

bool LaunchTest::isClosed() {
    const DesktopSession::Window panel = m_session->window(m_program.processId(), panelWidth);
    return panel.exists && !panel.viewable;
}

void LaunchTest::entryOpensTheBubble() {
    const QStringList command = entryCommand();
    QVERIFY2(command.size() > 1, "the entry's Exec passes no command");
    m_program.setProcessEnvironment(m_home.environment());
    m_program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_program.start(command.first(), command.mid(1));
    QVERIFY(m_program.waitForStarted(startTimeoutMs));
    QVERIFY2(waitUntil([this] { return isOpenAtTopCentre(); }, startTimeoutMs),
             "a launch from the menu did not open the bubble at the top centre");
}

void LaunchTest::windowsMatchTheEntry() {
    // A desktop ties windows to their entry by the class part of WM_CLASS.
    const QString wmClass = desktopEntryValue(QStringLiteral("StartupWMClass"));
    QVERIFY2(!wmClass.isEmpty(), "the entry has no StartupWMClass");
    // Every top-level window of the program carries it.
    const QStringList windows = XWindows::ownedBy(m_program.processId());
    QVERIFY(!windows.isEmpty());
    for (const QString& window : windows) {
        QCOMPARE(XWindows::wmClass(window), (QStringList{QStringLiteral("keyglide"), wmClass}));
    }
}

void LaunchTest::toggleWithoutDisplay() {
    const auto [exitCode, error] =
        run({QStringLiteral(KEYGLIDE_EXECUTABLE), QStringLiteral("--toggle")}, false);
    QVERIFY2(exitCode == 0, qPrintable(error));
    QCOMPARE(error, QString());
    QVERIFY2(waitUntil([this] { return isClosed(); }, screenTimeoutMs),
             "--toggle without a display did not close the bubble");
}

void LaunchTest::entryAgainOpensTheBubble() {
    // The running program takes the command; the launch ends at once.
    const auto [exitCode, error] = run(entryCommand(), true);
    QVERIFY2(exitCode == 0, qPrintable(error));
    QVERIFY2(waitUntil([this] { return isOpenAtTopCentre(); }, screenTimeoutMs),
             "a second launch from the menu did not open the bubble");
    QCOMPARE(m_program.state(), QProcess::Running);
}

void LaunchTest::quitWithoutDisplay() {
    const auto [exitCode, error] =
        run({QStringLiteral(KEYGLIDE_EXECUTABLE), QStringLiteral("--quit")}, false);
    QVERIFY2(exitCode == 0, qPrintable(error));
    QVERIFY2(waitUntil([this] { return m_program.state() == QProcess::NotRunning; }, 5000),
             "--quit without a display did not end the program within 5 seconds");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(LaunchTest)
#include "tst_launch.moc"
