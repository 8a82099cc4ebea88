#include "platform/singleinstance.h"

#include <QDateTime>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int waitMs = 15000;

// Runs the helper (a launch of its own) until it ends, keeping this process's loop turning so
// that a primary instance here can answer it.
struct Launch {
    int exitCode = -1;
    QByteArray output;
};

Launch launch(const QString& folder, const QString& mode, const QStringList& options) {
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(SINGLEINSTANCE_HELPER), QStringList{folder, mode} + options);
    if (!finished.wait(waitMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput()};
}

// A helper that stays primary until it is told to quit.
class RunningInstance {
public:
    explicit RunningInstance(const QString& folder) {
        m_process.start(QStringLiteral(SINGLEINSTANCE_HELPER), {folder, QStringLiteral("serve")});
        m_process.waitForStarted();
    }

    ~RunningInstance() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    RunningInstance(const RunningInstance&) = delete;
    RunningInstance& operator=(const RunningInstance&) = delete;

    QByteArray nextLine() {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(waitMs)) {
                return {};
            }
        }
        return m_process.readLine().trimmed();
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    void secondLaunchHandsOverItsCommand_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no argument") << QStringList{} << "open";
        QTest::newRow("open") << QStringList{"--open"} << "open";
        QTest::newRow("toggle") << QStringList{"--toggle"} << "toggle";
        QTest::newRow("settings") << QStringList{"--settings"} << "settings";
        QTest::newRow("quit") << QStringList{"--quit"} << "quit";
    }

    void secondLaunchHandsOverItsCommand() {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);

        SingleInstance primary(m_folder->path());
        QCOMPARE(primary.claim(CommandLine::Command::open), SingleInstance::Role::primary);
        const std::map<QString, std::unique_ptr<QSignalSpy>> spies = spiesOn(primary);

        const Launch second = launch(m_folder->path(), QStringLiteral("serve"), options);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.output, QByteArray("secondary\n"));
        QTRY_COMPARE_WITH_TIMEOUT(spies.at(expected)->count(), 1, waitMs);
        for (const auto& [name, spy] : spies) {
            QCOMPARE(spy->count(), name == expected ? 1 : 0);
        }
    }

    void commandsReachAnotherProcess() {
        RunningInstance running(m_folder->path());
        QCOMPARE(running.nextLine(), QByteArray("primary"));

        SingleInstance second(m_folder->path());
        QCOMPARE(second.claim(CommandLine::Command::toggle), SingleInstance::Role::secondary);
        QCOMPARE(running.nextLine(), QByteArray("toggle"));

        // However long the running instance has held its lock, it is not taken for stale.
        QFile lock(SingleInstance(m_folder->path()).lockPath());
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                 QFileDevice::FileModificationTime));
        lock.close();

        SingleInstance third(m_folder->path());
        QCOMPARE(third.claim(CommandLine::Command::quit), SingleInstance::Role::secondary);
        QCOMPARE(running.nextLine(), QByteArray("quit"));
        QVERIFY(running.process().waitForFinished(waitMs));
        QCOMPARE(running.process().exitCode(), 0);
    }

    // A launch that comes while the running one holds the lock but has yet to listen (it is still
    // making its application object) waits for it rather than failing.
    void handOverWaitsForListening() {
        QProcess starting;
        starting.start(QStringLiteral(SINGLEINSTANCE_HELPER),
                       {m_folder->path(), QStringLiteral("late")});
        QVERIFY(starting.waitForReadyRead(waitMs));
        QCOMPARE(starting.readLine().trimmed(), QByteArray("locked"));

        QProcess second;
        second.start(QStringLiteral(SINGLEINSTANCE_HELPER),
                     {m_folder->path(), QStringLiteral("serve"), QStringLiteral("--toggle")});
        QVERIFY(second.waitForStarted(waitMs));
        // Still waiting: nothing answers yet.
        QVERIFY(!second.waitForFinished(300));
        starting.write("\n");
        QVERIFY(starting.waitForBytesWritten(waitMs));

        QVERIFY(second.waitForFinished(waitMs));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray("secondary\n"));
        QByteArray said;
        while (!said.endsWith("toggle\n") && starting.waitForReadyRead(waitMs)) {
            said += starting.readAll();
        }
        QCOMPARE(said, QByteArray("primary\ntoggle\n"));
        starting.kill();
        starting.waitForFinished();
    }

    void staleLockIsRecovered() {
        const Launch crashed = launch(m_folder->path(), QStringLiteral("crash"), {});
        QCOMPARE(crashed.output, QByteArray("primary\n"));
        QCOMPARE(crashed.exitCode, 3);

        SingleInstance primary(m_folder->path());
        QVERIFY(QFile::exists(primary.lockPath()));
        QVERIFY(QFile::exists(primary.socketPath()));
        QCOMPARE(primary.claim(CommandLine::Command::open), SingleInstance::Role::primary);

        QSignalSpy settings(&primary, &SingleInstance::settingsRequested);
        const Launch second =
            launch(m_folder->path(), QStringLiteral("serve"), {QStringLiteral("--settings")});
        QCOMPARE(second.output, QByteArray("secondary\n"));
        QTRY_COMPARE_WITH_TIMEOUT(settings.count(), 1, waitMs);
    }

    void releasedWhenDestroyed() {
        {
            SingleInstance first(m_folder->path());
            QCOMPARE(first.claim(CommandLine::Command::open), SingleInstance::Role::primary);
        }
        SingleInstance next(m_folder->path());
        QCOMPARE(next.claim(CommandLine::Command::open), SingleInstance::Role::primary);
    }

    void foreignInputIsRefused_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("unknown command") << QByteArray("rm -rf /\n") << QByteArray("unknown\n");
        QTest::newRow("option form") << QByteArray("--quit\n") << QByteArray("unknown\n");
        QTest::newRow("endless line") << QByteArray(4096, 'x') << QByteArray();
    }

    void foreignInputIsRefused() {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, reply);

        SingleInstance primary(m_folder->path());
        QCOMPARE(primary.claim(CommandLine::Command::open), SingleInstance::Role::primary);
        const std::map<QString, std::unique_ptr<QSignalSpy>> spies = spiesOn(primary);

        QLocalSocket client;
        QSignalSpy disconnected(&client, &QLocalSocket::disconnected);
        client.connectToServer(primary.socketPath());
        QVERIFY(client.waitForConnected(waitMs));
        client.write(sent);
        QVERIFY(disconnected.wait(waitMs));
        QCOMPARE(client.readAll(), reply);
        for (const auto& [name, spy] : spies) {
            QCOMPARE(spy->count(), 0);
        }
    }

private:
    static std::map<QString, std::unique_ptr<QSignalSpy>> spiesOn(SingleInstance& instance) {
        std::map<QString, std::unique_ptr<QSignalSpy>> spies;
        spies["open"] = std::make_unique<QSignalSpy>(&instance, &SingleInstance::openRequested);
        spies["toggle"] = std::make_unique<QSignalSpy>(&instance, &SingleInstance::toggleRequested);
        spies["settings"] =
            std::make_unique<QSignalSpy>(&instance, &SingleInstance::settingsRequested);
        spies["quit"] = std::make_unique<QSignalSpy>(&instance, &SingleInstance::quitRequested);
        return spies;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
