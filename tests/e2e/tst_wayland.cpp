#include "programhome.h"
#include "waituntil.h"
#include "westonsession.h"
#include "xwindows.h"

#include <QDeadlineTimer>
#include <QDir>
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

// The lines the program wrote under its own name.
QStringList ownLines(const QString& error) {
    QStringList lines;
    for (const QString& line : error.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("keyglide: "))) {
            lines << line;
        }
    }
    return lines;
}

// The program's lines about where it runs; the session has no desktop portal, so a line about the
// global shortcut (and the command to bind instead) comes too, and is not counted here.
QStringList displayLines(const QString& error) {
    QStringList lines = ownLines(error);
    lines.removeIf([](const QString& line) { return line.contains(QLatin1String("--toggle")); });
    return lines;
}

} // namespace

// The real program in a Wayland session (headless weston with XWayland, Qt's Wayland platform
// installed): by default it runs through XWayland and the bubble opens at the top centre; asked to
// run natively, or with no XWayland, it says what that costs and runs.
class WaylandSessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void runsThroughXWayland();
    void runsNativelyWhenItMust_data();
    void runsNativelyWhenItMust();

private:
    void start(const QProcessEnvironment& environment, const QStringList& arguments);
    // Runs a second launch to its end; its exit code and standard error.
    std::pair<int, QString> command(const QProcessEnvironment& environment, const QString& option);
    void stop();
    // What the program has written on its standard error so far.
    QString programError();
    QString failureContext();

    std::unique_ptr<WestonSession> m_session;
    std::unique_ptr<ProgramHome> m_home;
    QProcess m_program;
    QByteArray m_stderr;
};

void WaylandSessionTest::initTestCase() {
    m_session = std::make_unique<WestonSession>();
    if (!m_session->problem().isEmpty()) {
        QSKIP(qPrintable(m_session->problem()));
    }
}

void WaylandSessionTest::cleanup() {
    stop();
    m_home.reset();
    m_stderr.clear();
}

void WaylandSessionTest::start(const QProcessEnvironment& environment,
                               const QStringList& arguments) {
    m_program.setProcessEnvironment(environment);
    m_program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_program.start(QStringLiteral(KEYGLIDE_EXECUTABLE), arguments);
    QVERIFY(m_program.waitForStarted(startTimeoutMs));
}

std::pair<int, QString> WaylandSessionTest::command(const QProcessEnvironment& environment,
                                                    const QString& option) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KEYGLIDE_EXECUTABLE), {option});
    if (!process.waitForFinished(startTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

void WaylandSessionTest::stop() {
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
}

QString WaylandSessionTest::programError() {
    m_stderr += m_program.readAllStandardError();
    return QString::fromLocal8Bit(m_stderr);
}

QString WaylandSessionTest::failureContext() {
    return QStringLiteral("keyglide's stderr:\n%1\nweston's log (end):\n%2")
        .arg(programError(), m_session->log().right(2000));
}

void WaylandSessionTest::runsThroughXWayland() {
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    QProcessEnvironment environment = m_home->environment();
    m_session->addTo(environment);
    start(environment, {QStringLiteral("--open")});

    // Its windows are X11 windows on XWayland's display.
    const auto panel = [this] { return XWindows::ofProcess(m_program.processId(), panelWidth); };
    QVERIFY2(waitUntil([&panel] { return panel().viewable; }, startTimeoutMs),
             qPrintable(failureContext()));
    // It asks for the top centre, as on X11.
    const QPoint topCentre((WestonSession::width - panelWidth) / 2, 0);
    QCOMPARE(XWindows::requestedPosition(panel().id), std::optional(topCentre));
    // weston's own window manager (weston 10) shows a utility window (a Qt::Tool window) in a
    // frame with a shadow margin placed at the window's offset inside that frame, (32, 32),
    // whatever the window asked for. A normal window it places where asked on its first mapping
    // only (mapped again, it lands at the frame's offset and gets no focus), and an
    // override-redirect one gets no keyboard focus: none of them serves a panel that opens and
    // closes.
    QEXPECT_FAIL("", "weston's XWM ignores the position a utility window asks for", Continue);
    QCOMPARE(panel().geometry.topLeft(), topCentre);

    // Commands reach it as anywhere: closed, then opened again.
    QCOMPARE(command(environment, QStringLiteral("--toggle")).first, 0);
    QVERIFY2(waitUntil([&panel] { return panel().exists && !panel().viewable; }, screenTimeoutMs),
             qPrintable(failureContext()));
    QCOMPARE(command(environment, QStringLiteral("--open")).first, 0);
    QVERIFY2(waitUntil([&panel] { return panel().viewable; }, screenTimeoutMs),
             qPrintable(failureContext()));
    QCOMPARE(XWindows::requestedPosition(panel().id), std::optional(topCentre));

    QCOMPARE(command(environment, QStringLiteral("--quit")).first, 0);
    QVERIFY(m_program.waitForFinished(screenTimeoutMs));
    QCOMPARE(m_program.exitCode(), 0);
    QVERIFY2(displayLines(programError()).isEmpty(), qPrintable(programError()));
    // No desktop portal runs in this session: the program says what to bind instead.
    QVERIFY2(ownLines(programError())
                 .join(QLatin1Char('\n'))
                 .contains(QLatin1String("\"keyglide --toggle\"")),
             qPrintable(programError()));
}

void WaylandSessionTest::runsNativelyWhenItMust_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("withXDisplay");
    QTest::addColumn<QString>("says");
    QTest::newRow("asked for with QT_QPA_PLATFORM") << "wayland" << true << "as chosen at launch";
    QTest::newRow("no XWayland") << "" << false << "XWayland is not available";
}

void WaylandSessionTest::runsNativelyWhenItMust() {
    QFETCH(QString, platform);
    QFETCH(bool, withXDisplay);
    QFETCH(QString, says);

    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
    QProcessEnvironment environment = m_home->environment();
    m_session->addTo(environment);
    if (!platform.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    if (!withXDisplay) {
        environment.remove(QStringLiteral("DISPLAY"));
    }
    start(environment, {});

    // It runs: it listens for later launches once its application object exists, and answers
    // them; and it made no X11 window.
    const QString socket =
        QDir(m_session->runtimeFolder()).filePath(QStringLiteral("io.keyglide.Keyglide.socket"));
    QVERIFY2(waitUntil([&socket] { return QFile::exists(socket); }, startTimeoutMs),
             qPrintable(failureContext()));
    const auto [exitCode, error] = command(environment, QStringLiteral("--open"));
    QVERIFY2(exitCode == 0, qPrintable(error + failureContext()));
    QCOMPARE(m_program.state(), QProcess::Running);
    if (withXDisplay) {
        QCOMPARE(XWindows::ownedBy(m_program.processId()), QStringList());
    }

    QCOMPARE(command(environment, QStringLiteral("--quit")).first, 0);
    QVERIFY(m_program.waitForFinished(screenTimeoutMs));
    QCOMPARE(m_program.exitCode(), 0);
    const QStringList lines = displayLines(programError());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(says), qPrintable(lines.first()));
    QVERIFY(lines.first().contains(QLatin1String("top centre")));
}

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "tst_wayland.moc"
