#include "platform/commandline.h"

#include <QCoreApplication>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("Keyglide"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    }

    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Outcome>("outcome");
        QTest::addColumn<CommandLine::Command>("command");
        QTest::addColumn<QString>("messageContains");

        using C = CommandLine::Command;
        using O = CommandLine::Outcome;
        QTest::newRow("no argument opens") << QStringList{} << O::run << C::open << QString();
        QTest::newRow("open") << QStringList{"--open"} << O::run << C::open << QString();
        QTest::newRow("toggle") << QStringList{"--toggle"} << O::run << C::toggle << QString();
        QTest::newRow("settings") << QStringList{"--settings"} << O::run << C::settings
                                  << QString();
        QTest::newRow("quit") << QStringList{"--quit"} << O::run << C::quit << QString();
        QTest::newRow("same command twice")
            << QStringList{"--toggle", "--toggle"} << O::run << C::toggle << QString();
        QTest::newRow("two commands") << QStringList{"--toggle", "--quit"} << O::error << C::open
                                      << QStringLiteral("at most one");
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << O::error << C::open << QStringLiteral("frobnicate");
        QTest::newRow("positional argument")
            << QStringList{"toggle"} << O::error << C::open << QStringLiteral("'toggle'");
        QTest::newRow("help") << QStringList{"--help"} << O::help << C::open
                              << QStringLiteral("--settings");
        QTest::newRow("short help")
            << QStringList{"-h"} << O::help << C::open << QStringLiteral("--toggle");
        QTest::newRow("help wins over a command")
            << QStringList{"--quit", "--help"} << O::help << C::open << QStringLiteral("--quit");
        QTest::newRow("version") << QStringList{"--version"} << O::version << C::open
                                 << QStringLiteral("Keyglide 1.2.3");
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Outcome, outcome);
        QFETCH(CommandLine::Command, command);
        QFETCH(QString, messageContains);

        const CommandLine line = CommandLine::parse(QStringList{"keyglide"} + arguments);
        QCOMPARE(line.outcome(), outcome);
        QCOMPARE(line.command(), command);
        if (messageContains.isEmpty()) {
            QVERIFY(line.message().isEmpty());
        } else {
            QVERIFY2(line.message().contains(messageContains), qPrintable(line.message()));
        }
    }

    void helpNamesTheProgram_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage");
        QTest::newRow("by name") << QStringList{"keyglide", "--help"}
                                 << QStringLiteral("Usage: keyglide [options]");
        QTest::newRow("by path") << QStringList{"/usr/local/bin/keyglide", "-h"}
                                 << QStringLiteral("Usage: keyglide [options]");
        QTest::newRow("help-all") << QStringList{"./keyglide", "--help-all"}
                                  << QStringLiteral("Usage: keyglide [options]");
    }

    void helpNamesTheProgram() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.outcome(), CommandLine::Outcome::help);
        QCOMPARE(line.message().section(QLatin1Char('\n'), 0, 0), usage);
        QVERIFY(!line.message().contains(QLatin1String("executable_name")));
    }

    void namesRoundTrip_data() {
        QTest::addColumn<CommandLine::Command>("command");
        QTest::addColumn<QString>("name");
        QTest::newRow("open") << CommandLine::Command::open << "open";
        QTest::newRow("toggle") << CommandLine::Command::toggle << "toggle";
        QTest::newRow("settings") << CommandLine::Command::settings << "settings";
        QTest::newRow("quit") << CommandLine::Command::quit << "quit";
    }

    void namesRoundTrip() {
        QFETCH(CommandLine::Command, command);
        QFETCH(QString, name);
        QCOMPARE(CommandLine::name(command), name);
        QCOMPARE(CommandLine::fromName(name), std::optional(command));
    }

    void unknownNames() {
        QCOMPARE(CommandLine::fromName(QString()), std::nullopt);
        QCOMPARE(CommandLine::fromName(QStringLiteral("Toggle")), std::nullopt);
        QCOMPARE(CommandLine::fromName(QStringLiteral("--toggle")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
