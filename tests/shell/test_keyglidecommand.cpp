#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// The keyglide program's answers that need no running desktop: they must work without a display
// (over ssh, in a terminal of a headless machine, in a package's build checks).
class KeyglideCommandTest : public QObject {
    Q_OBJECT

private slots:
    void withoutDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("errorContains");

        QTest::newRow("help") << QStringList{"--help"} << 0
                              << QStringLiteral("Usage: keyglide [options]") << QString();
        QTest::newRow("short help")
            << QStringList{"-h"} << 0 << QStringLiteral("Usage: keyglide [options]") << QString();
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QStringLiteral("Keyglide " KEYGLIDE_VERSION) << QString();
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << 2 << QString() << QStringLiteral("frobnicate");
        QTest::newRow("two commands")
            << QStringList{"--open", "--quit"} << 2 << QString() << QStringLiteral("at most one");
        QTest::newRow("Qt's options with help")
            << QStringList{"-platform", "xcb", "--style=Fusion", "--help"} << 0
            << QStringLiteral("Usage: keyglide [options]") << QString();
        QTest::newRow("Qt's option without its value")
            << QStringList{"--quit", "-platform"} << 2 << QString() << QStringLiteral("-platform");
        // Nothing runs to take a command, and nothing could be shown: one line says so.
        for (const char* command : {"--open", "--toggle", "--settings"}) {
            QTest::addRow("%s, nothing running", command)
                << QStringList{QString::fromLatin1(command)} << 1 << QString()
                << QStringLiteral("no display");
        }
        QTest::newRow("plain launch, nothing running")
            << QStringList{} << 1 << QString() << QStringLiteral("no display");
        QTest::newRow("Qt's options and a command, nothing running")
            << QStringList{"-platform", "xcb", "--toggle"} << 1 << QString()
            << QStringLiteral("no display");
        QTest::newRow("quit, nothing running")
            << QStringList{"--quit"} << 0 << QString() << QString();
    }

    void withoutDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, firstLine);
        QFETCH(QString, errorContains);

        // On xcb with no display, making the application object would abort the program. A runtime
        // folder of its own: no Keyglide of the user's takes the command.
        const QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KEYGLIDE_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());

        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == exitCode, qPrintable(err));
        if (!firstLine.isEmpty()) {
            QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), firstLine);
        } else {
            QCOMPARE(out, QString());
        }
        if (!errorContains.isEmpty()) {
            QVERIFY2(err.contains(errorContains), qPrintable(err));
            QVERIFY2(err.count(QLatin1Char('\n')) == 1 && err.endsWith(QLatin1Char('\n')),
                     qPrintable(err));
        } else {
            QCOMPARE(err, QString());
        }
    }

    void helpListsTheCommands() {
        QProcess program;
        program.start(QStringLiteral(KEYGLIDE_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        for (const char* option : {"--open", "--toggle", "--settings", "--quit", "--version"}) {
            QVERIFY2(out.contains(QLatin1String(option)), option);
        }
    }
};

QTEST_GUILESS_MAIN(KeyglideCommandTest)
#include "test_keyglidecommand.moc"
