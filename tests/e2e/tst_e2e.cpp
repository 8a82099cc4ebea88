#include "desktopsession.h"
#include "screenprobe.h"
#include "seededwords.h"
#include "support/testbackend.h"
#include "waituntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLineF>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/prctl.h>

namespace {

// Generous bounds for a loaded CI machine; each wait ends as soon as its condition holds.
constexpr int startTimeoutMs = 30000;
constexpr int screenTimeoutMs = 15000;
constexpr int networkTimeoutMs = 30000;
// Lets a screen that has reached its size finish drawing before a screenshot.
constexpr int settleMs = 400;

constexpr quint64 wordSeed = 20261216;
// Keeps the typed speed well inside the range the backend accepts (at most 350 wpm).
constexpr int typingDelayMs = 160;

// The bubble's height per screen above the notch, and the panel's extra height below the tallest.
constexpr int authHeight = 300;
constexpr int gameHeight = 280;
constexpr int leaderboardHeight = 400;
constexpr int panelExtraHeight = 460;

// A tray icon is at least and at most this large (thin frame parts of other windows are not); the
// middle of a menu's first or last item is this far in.
constexpr int trayIconMinimum = 16;
constexpr int trayIconLimit = 64;
constexpr int menuItemMiddle = 12;
constexpr int trayMenuLimit = 600;

} // namespace

// The real program under a private X server with a window manager, driven by synthetic key
// presses and clicks, against the local test backend; each step is checked on the screen's pixels,
// the window's state and the database, and leaves a screenshot.
class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startsClosed();
    void shortcutShowsAuthScreen();
    void signUpByTyping();
    void finishWordsTest();
    void resultIsStored();
    void leaderboardShowsPlayersRank();
    void escapeReturnsToGame();
    void escapeCloses();
    void clickElsewhereCloses();
    void quitCommandEndsProgram();
    void trayMenuOpensAndQuits();

private:
    QProcessEnvironment programEnvironment() const;
    bool startProgram();
    // Whether the bubble is open on a screen `contentHeight` tall (by the rim's pixels).
    bool showsScreen(int contentHeight);
    bool isClosed();
    // The panel's state and the bubble's height, for failure messages.
    QString describePanel();
    // The program's windows other than the panel: its tray icon (small) and its tray menu.
    std::optional<QRect> trayIcon();
    std::optional<QRect> trayMenu(const QRect& icon);
    void screenshot(const QString& name, bool wholeScreen = false);
    // The last line of the program's debug messages that `message` matches.
    QRegularExpressionMatch programSaid(const QRegularExpression& message) const;
    // The player's rank on the words 10 board when the result was stored: those ahead then.
    int rankWhenStored();
    int rankNow();
    QString context() const;

    std::unique_ptr<DesktopSession> m_session;
    std::unique_ptr<TestBackend> m_backend;
    QTemporaryDir m_home;
    QProcess m_program;
    QByteArray m_stderr;
    QString m_username;
    QString m_email;
    int m_shownRank = 0;
    bool m_broken = false;
    bool m_printed = false;
};

void EndToEndTest::initTestCase() {
    if (!TestBackend::configured()) {
        QSKIP("the test backend is not configured (run through CTest)");
    }
    m_session = std::make_unique<DesktopSession>(m_home.filePath(QStringLiteral("home")));
    if (!m_session->problem().isEmpty()) {
        QSKIP(qPrintable(m_session->problem()));
    }
    m_backend = std::make_unique<TestBackend>();
    // The players of earlier runs on the same database (ctest --repeat) would outrank this one.
    const SqlResult earlier = m_backend->exec(
        QStringLiteral("delete from auth.users where id in "
                       "(select id from public.profiles where username like 'e2e\\_%')"));
    QVERIFY2(earlier.ok, qPrintable(earlier.describe()));
    // The words 10 board is this test's while it runs (the other tests that write it take turns
    // with it): a player new to it is its first.
    const SqlResult board =
        m_backend->exec(QStringLiteral("delete from public.results where mode = 'words' and "
                                       "amount = 10"));
    QVERIFY2(board.ok, qPrintable(board.describe()));
    m_username = m_backend->uniqueUsername(QStringLiteral("e2e"));
    m_email = m_backend->uniqueEmail(QStringLiteral("e2e"));

    // A second launch that is not the first ever (no greeting), in words 10.
    QDir().mkpath(m_home.filePath(QStringLiteral("config/Keyglide")));
    QSettings settings(m_home.filePath(QStringLiteral("config/Keyglide/Keyglide.conf")),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("hasLaunchedBefore"), true);
    settings.setValue(QStringLiteral("migratedShortcutToShift4"), true);
    settings.setValue(QStringLiteral("modeKind"), QStringLiteral("words"));
    settings.setValue(QStringLiteral("modeAmount"), 10);
    settings.sync();
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("runtime"))));
    QVERIFY(QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));

    connect(&m_program, &QProcess::readyReadStandardError, this,
            [this] { m_stderr += m_program.readAllStandardError(); });
    QVERIFY2(startProgram(), qPrintable(context()));
}

void EndToEndTest::init() {
    if (m_broken) {
        QSKIP("an earlier step failed");
    }
}

void EndToEndTest::cleanup() {
    if (QTest::currentTestFailed()) {
        m_broken = true;
        // What the screen showed when the step failed.
        screenshot(QStringLiteral("failed-") + QString::fromLatin1(QTest::currentTestFunction()),
                   true);
        if (!m_printed) {
            m_printed = true;
            qWarning().noquote() << "keyglide's stderr:\n" << QString::fromLocal8Bit(m_stderr);
        }
    }
}

void EndToEndTest::cleanupTestCase() {
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    m_session.reset();
}

QProcessEnvironment EndToEndTest::programEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the user's own session: settings, data, runtime folder and message bus.
    env.insert(QStringLiteral("HOME"), m_home.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("qt.qpa.*=false;keyglide.ui.debug=true"));
    env.insert(QStringLiteral("KEYGLIDE_BACKEND_URL"), m_backend->url().toString());
    env.insert(QStringLiteral("KEYGLIDE_PUBLISHABLE_KEY"), m_backend->publishableKey());
    env.insert(QStringLiteral("KEYGLIDE_WORD_SEED"), QString::number(wordSeed));
    return env;
}

bool EndToEndTest::startProgram() {
    m_program.setProcessEnvironment(programEnvironment());
    m_program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_program.start(QStringLiteral(KEYGLIDE_EXECUTABLE), {});
    return m_program.waitForStarted(startTimeoutMs);
}

bool EndToEndTest::showsScreen(int contentHeight) {
    const DesktopSession::Window panel = m_session->window(m_program.processId(), 940);
    if (!panel.viewable) {
        return false;
    }
    const int notchHeight = panel.geometry.height() - panelExtraHeight;
    const int height = ScreenProbe(m_session->grab()).bubbleHeight(panel.geometry);
    return qAbs(height - (notchHeight + contentHeight)) <= 4;
}

QString EndToEndTest::describePanel() {
    const DesktopSession::Window panel = m_session->window(m_program.processId(), 940);
    if (!panel.exists) {
        return QStringLiteral("no panel");
    }
    return QStringLiteral("panel %1, bubble %2 high")
        .arg(panel.viewable ? QStringLiteral("mapped") : QStringLiteral("unmapped"))
        .arg(ScreenProbe(m_session->grab()).bubbleHeight(panel.geometry));
}

bool EndToEndTest::isClosed() {
    const DesktopSession::Window panel = m_session->window(m_program.processId(), 940);
    return panel.exists && !panel.viewable;
}

void EndToEndTest::screenshot(const QString& name, bool wholeScreen) {
    QString folder = qEnvironmentVariable("KEYGLIDE_E2E_SCREENSHOTS");
    if (folder.isEmpty()) {
        folder = QStringLiteral(E2E_SCREENSHOT_DIR);
    }
    QDir().mkpath(folder);
    QImage image = m_session->grab();
    const DesktopSession::Window panel = m_session->window(m_program.processId(), 940);
    if (!wholeScreen && panel.viewable) {
        image = image.copy(panel.geometry);
    }
    QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("e2e-%1.png").arg(name))));
}

QRegularExpressionMatch EndToEndTest::programSaid(const QRegularExpression& message) const {
    // Each debug message is one line, after its category's name.
    QRegularExpressionMatch found;
    for (const QString& line : QString::fromUtf8(m_stderr).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = message.match(line); match.hasMatch()) {
            found = match;
        }
    }
    return found;
}

QString EndToEndTest::context() const {
    return QStringLiteral("program %1, exit code %2")
        .arg(m_program.state() == QProcess::NotRunning ? QStringLiteral("not running")
                                                       : QStringLiteral("running"))
        .arg(m_program.exitCode());
}

int EndToEndTest::rankWhenStored() {
    const SqlResult ahead = m_backend->exec(
        QStringLiteral("select count(distinct other.user_id) from public.results mine "
                       "join public.profiles p on p.id = mine.user_id "
                       "join public.results other on other.mode = 'words' and other.amount = 10 "
                       "and other.user_id <> mine.user_id and other.wpm > mine.wpm "
                       "and other.created_at <= mine.created_at "
                       "where p.username = $1 and mine.mode = 'words' and mine.amount = 10"),
        {m_username});
    return ahead.ok ? ahead.value().toInt() + 1 : -1;
}

int EndToEndTest::rankNow() {
    const SqlResult rank = m_backend->exec(
        QStringLiteral("select rank from public.leaderboard('words', 10) where username = $1"),
        {m_username});
    return rank.ok && rank.rows.size() == 1 ? rank.value().toInt() : -1;
}

void EndToEndTest::startsClosed() {
    // The panel exists (built and pre-rendered at start) but is off screen.
    QVERIFY2(waitUntil([this] { return isClosed(); }, startTimeoutMs), qPrintable(context()));
    QVERIFY(m_session->createOtherWindow());
    QVERIFY(isClosed());
    screenshot(QStringLiteral("01-started"), true);
}

void EndToEndTest::shortcutShowsAuthScreen() {
    QVERIFY(m_session->key(QStringLiteral("shift+4")));
    QVERIFY2(waitUntil([this] { return showsScreen(authHeight); }, screenTimeoutMs),
             "the auth screen did not appear");
    QTest::qWait(settleMs);
    screenshot(QStringLiteral("02-auth"));
}

void EndToEndTest::signUpByTyping() {
    // Focus starts in the log-in e-mail field; the sign-up fields come before it.
    QVERIFY(m_session->key(QStringLiteral("shift+Tab")));
    QVERIFY(m_session->key(QStringLiteral("shift+Tab")));
    QVERIFY(m_session->key(QStringLiteral("shift+Tab")));
    QVERIFY(m_session->type(m_username));
    QVERIFY(m_session->key(QStringLiteral("Return")));
    QVERIFY(m_session->type(m_email));
    QVERIFY(m_session->key(QStringLiteral("Return")));
    QVERIFY(m_session->type(QStringLiteral("correct-horse-42")));
    QTest::qWait(settleMs);
    screenshot(QStringLiteral("03-sign-up-form"));
    QVERIFY(m_session->key(QStringLiteral("Return")));

    QVERIFY2(waitUntil([this] { return showsScreen(gameHeight); }, networkTimeoutMs),
             "the game screen did not follow the sign-up");
    const SqlResult profile =
        m_backend->exec(QStringLiteral("select p.username, u.email from public.profiles p "
                                       "join auth.users u on u.id = p.id where p.username = $1"),
                        {m_username});
    QVERIFY2(profile.ok && profile.rows.size() == 1, qPrintable(profile.describe()));
    QCOMPARE(profile.value(0, 1), m_email);
    QTest::qWait(settleMs);
    screenshot(QStringLiteral("04-game"));
}

void EndToEndTest::finishWordsTest() {
    const QStringList words = seededWords(wordSeed);
    QCOMPARE(words.size(), 10);
    QVERIFY(m_session->type(words.join(QLatin1Char(' ')), typingDelayMs));
    const QRegularExpression status(QStringLiteral(
        "status line: new personal best \u00B7 #(\\d+) on the words 10 leaderboard$"));
    QVERIFY2(
        waitUntil([this, &status] { return programSaid(status).hasMatch(); }, networkTimeoutMs),
        "the results did not say \"new personal best\" with a rank on the words 10 board");
    m_shownRank = programSaid(status).captured(1).toInt();
    // The big figures count up from zero first.
    QTest::qWait(4 * settleMs);
    screenshot(QStringLiteral("05-results"));
}

void EndToEndTest::resultIsStored() {
    const SqlResult rows = m_backend->exec(
        QStringLiteral(
            "select r.mode, r.amount, r.accuracy, r.wpm = r.raw, r.wpm > 0 and r.wpm <= 350, "
            "r.wpm::numeric = round(r.wpm::numeric, 2) and r.raw::numeric = round(r.raw::numeric, "
            "2) "
            "and r.accuracy::numeric = round(r.accuracy::numeric, 2) "
            "and r.consistency::numeric = round(r.consistency::numeric, 2) "
            "from public.results r join public.profiles p on p.id = r.user_id "
            "where p.username = $1"),
        {m_username});
    QVERIFY2(rows.ok && rows.rows.size() == 1, qPrintable(rows.describe()));
    QCOMPARE(rows.value(0, 0), QStringLiteral("words"));
    QCOMPARE(rows.value(0, 1), QStringLiteral("10"));
    // Typed without a mistake: full accuracy, and net speed equal to raw speed.
    QCOMPARE(rows.value(0, 2), QStringLiteral("100"));
    QCOMPARE(rows.value(0, 3), QStringLiteral("t"));
    QCOMPARE(rows.value(0, 4), QStringLiteral("t"));
    QVERIFY2(rows.value(0, 5) == QStringLiteral("t"), "values not rounded to 2 decimals");
    // The only player on the board, and the program said so.
    QCOMPARE(rankWhenStored(), 1);
    QCOMPARE(m_shownRank, 1);
}

void EndToEndTest::leaderboardShowsPlayersRank() {
    const DesktopSession::Window panel = m_session->window(m_program.processId(), 940);
    const std::optional<QPoint> link =
        ScreenProbe(m_session->grab())
            .leaderboardLink(panel.geometry, panel.geometry.height() - panelExtraHeight);
    QVERIFY2(link, "no leaderboard link in the top row");
    QVERIFY(m_session->click(*link));
    QVERIFY2(waitUntil([this] { return showsScreen(leaderboardHeight); }, screenTimeoutMs),
             qPrintable(QStringLiteral("the leaderboard did not open (clicked at %1, %2)")
                            .arg(link->x())
                            .arg(link->y())));

    // The footer names the player's rank and best as the board has them now.
    const SqlResult best = m_backend->exec(
        QStringLiteral("select to_char(wpm, 'FM999990.00') from public.leaderboard('words', 10) "
                       "where username = $1"),
        {m_username});
    QVERIFY2(best.ok && best.rows.size() == 1, qPrintable(best.describe()));
    const QRegularExpression footer(
        QStringLiteral("leaderboard footer: your best: #(\\d+) \u00B7 %1 wpm$")
            .arg(QRegularExpression::escape(best.value())));
    QVERIFY2(
        waitUntil([this, &footer] { return programSaid(footer).hasMatch(); }, networkTimeoutMs),
        qPrintable(QStringLiteral("no footer with the best of %1").arg(best.value())));
    QCOMPARE(programSaid(footer).captured(1).toInt(), 1);
    QCOMPARE(rankNow(), 1);
    QTest::qWait(settleMs);
    screenshot(QStringLiteral("06-leaderboard"));
}

void EndToEndTest::escapeReturnsToGame() {
    QVERIFY(m_session->key(QStringLiteral("Escape")));
    QVERIFY2(waitUntil([this] { return showsScreen(gameHeight); }, screenTimeoutMs),
             "Escape did not return to the game screen");
    QTest::qWait(settleMs);
    screenshot(QStringLiteral("07-back-to-game"));
}

void EndToEndTest::escapeCloses() {
    QVERIFY(m_session->key(QStringLiteral("Escape")));
    QVERIFY2(waitUntil([this] { return isClosed(); }, screenTimeoutMs),
             "Escape did not close the bubble");
    screenshot(QStringLiteral("08-closed"), true);
}

void EndToEndTest::clickElsewhereCloses() {
    QVERIFY(m_session->key(QStringLiteral("shift+4")));
    QVERIFY2(waitUntil([this] { return showsScreen(gameHeight); }, screenTimeoutMs),
             "the shortcut did not reopen the bubble on the game screen");
    QTest::qWait(settleMs);
    screenshot(QStringLiteral("09-reopened"), true);

    QVERIFY(m_session->clickOtherWindow());
    QVERIFY2(waitUntil([this] { return isClosed(); }, screenTimeoutMs),
             "a click into another window did not close the bubble");
    screenshot(QStringLiteral("10-clicked-elsewhere"), true);
}

void EndToEndTest::quitCommandEndsProgram() {
    QProcess quit;
    quit.setProcessEnvironment(programEnvironment());
    quit.start(QStringLiteral(KEYGLIDE_EXECUTABLE), {QStringLiteral("--quit")});
    QVERIFY(quit.waitForFinished(startTimeoutMs));
    QCOMPARE(quit.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quit.exitCode(), 0);
    QVERIFY2(waitUntil([this] { return m_program.state() == QProcess::NotRunning; }, 5000),
             "the program did not end within 5 seconds");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

std::optional<QRect> EndToEndTest::trayIcon() {
    for (const DesktopSession::Window& window : m_session->viewableWindows(m_program.processId())) {
        const QSize size = window.geometry.size();
        if (size.width() >= trayIconMinimum && size.height() >= trayIconMinimum &&
            size.width() <= trayIconLimit && size.height() <= trayIconLimit) {
            return window.geometry;
        }
    }
    return std::nullopt;
}

std::optional<QRect> EndToEndTest::trayMenu(const QRect& icon) {
    // The menu pops up at the pointer, on the icon; other windows are far from it.
    for (const DesktopSession::Window& window : m_session->viewableWindows(m_program.processId())) {
        const QSize size = window.geometry.size();
        if (size.height() > trayIconLimit && size.width() < trayMenuLimit &&
            QLineF(window.geometry.center(), icon.center()).length() < trayMenuLimit) {
            return window.geometry;
        }
    }
    return std::nullopt;
}

void EndToEndTest::trayMenuOpensAndQuits() {
    if (!m_session->startTray()) {
        QSKIP("no system tray runs here (trayer)");
    }
    // A new launch with a tray to show its icon in; the session of the first one keeps it signed
    // in.
    m_stderr.clear();
    QVERIFY2(startProgram(), qPrintable(context()));
    QVERIFY2(waitUntil([this] { return isClosed(); }, startTimeoutMs), qPrintable(context()));
    std::optional<QRect> icon;
    QVERIFY2(waitUntil([this, &icon] { return (icon = trayIcon()).has_value(); }, startTimeoutMs),
             "no tray icon appeared");

    // A click on the icon shows the menu; its first item is "Open Keyglide".
    std::optional<QRect> menu;
    QVERIFY(m_session->click(icon->center()));
    QVERIFY2(waitUntil([this, &menu, &icon] { return (menu = trayMenu(*icon)).has_value(); },
                       screenTimeoutMs),
             "the tray icon showed no menu");
    QTest::qWait(settleMs);
    screenshot(QStringLiteral("11-tray-menu"), true);
    QVERIFY(m_session->click(QPoint(menu->center().x(), menu->top() + menuItemMiddle)));
    QVERIFY2(waitUntil([this] { return showsScreen(gameHeight); }, screenTimeoutMs),
             qPrintable(QStringLiteral("\"Open Keyglide\" did not open the bubble on the game "
                                       "screen (%1)")
                            .arg(describePanel())));
    QTest::qWait(settleMs);
    screenshot(QStringLiteral("12-tray-opened"), true);

    // The last item is "Quit Keyglide".
    QVERIFY(m_session->click(icon->center()));
    QVERIFY2(waitUntil([this, &menu, &icon] { return (menu = trayMenu(*icon)).has_value(); },
                       screenTimeoutMs),
             "the tray icon showed no menu");
    QVERIFY(m_session->click(QPoint(menu->center().x(), menu->bottom() - menuItemMiddle)));
    QVERIFY2(waitUntil([this] { return m_program.state() == QProcess::NotRunning; }, 5000),
             "\"Quit Keyglide\" did not end the program within 5 seconds");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_e2e.moc"
