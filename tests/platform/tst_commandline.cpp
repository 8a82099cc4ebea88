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
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("messageContains");

        using C = CommandLine::Command;
        using O = CommandLine::Outcome;
        QTest::newRow("no argument opens")
            << QStringList{} << O::run << C::open << false << QString();
        QTest::newRow("open") << QStringList{"--open"} << O::run << C::open << true << QString();
        QTest::newRow("toggle") << QStringList{"--toggle"} << O::run << C::toggle << true
                                << QString();
        QTest::newRow("settings") << QStringList{"--settings"} << O::run << C::settings << true
                                  << QString();
        QTest::newRow("quit") << QStringList{"--quit"} << O::run << C::quit << true << QString();
        QTest::newRow("same command twice")
            << QStringList{"--toggle", "--toggle"} << O::run << C::toggle << true << QString();
        QTest::newRow("two commands") << QStringList{"--toggle", "--quit"} << O::error << C::open
                                      << false << QStringLiteral("at most one");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << O::error << C::open
                                        << false << QStringLiteral("frobnicate");
        QTest::newRow("positional argument")
            << QStringList{"toggle"} << O::error << C::open << false << QStringLiteral("'toggle'");
        QTest::newRow("help") << QStringList{"--help"} << O::help << C::open << false
                              << QStringLiteral("--settings");
        QTest::newRow("short help")
            << QStringList{"-h"} << O::help << C::open << false << QStringLiteral("--toggle");
        QTest::newRow("help wins over a command") << QStringList{"--quit", "--help"} << O::help
                                                  << C::open << false << QStringLiteral("--quit");
        QTest::newRow("version") << QStringList{"--version"} << O::version << C::open << false
                                 << QStringLiteral("Keyglide 1.2.3");
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Outcome, outcome);
        QFETCH(CommandLine::Command, command);
        QFETCH(bool, given);
        QFETCH(QString, messageContains);

        const CommandLine line = CommandLine::parse(QStringList{"keyglide"} + arguments);
        QCOMPARE(line.outcome(), outcome);
        QCOMPARE(line.command(), command);
        QCOMPARE(line.hasCommand(), given);
        if (messageContains.isEmpty()) {
            QVERIFY(line.message().isEmpty());
        } else {
            QVERIFY2(line.message().contains(messageContains), qPrintable(line.message()));
        }
    }

    // Qt's own options are the application object's: they pass, with their values, whatever those
    // look like, and leave the command as it is.
    void qtOptionsPass_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Command>("command");
        QTest::addColumn<bool>("given");

        using C = CommandLine::Command;
        QTest::newRow("-platform") << QStringList{"-platform", "xcb"} << C::open << false;
        QTest::newRow("--platform with a command")
            << QStringList{"--platform", "wayland", "--toggle"} << C::toggle << true;
        QTest::newRow("command first")
            << QStringList{"--settings", "-platform", "offscreen"} << C::settings << true;
        QTest::newRow("plugin options in the value")
            << QStringList{"-platform", "xcb:nomitshm"} << C::open << false;
        QTest::newRow("value that looks like a command")
            << QStringList{"-qwindowtitle", "--quit"} << C::open << false;
        QTest::newRow("-display") << QStringList{"-display", ":1", "--quit"} << C::quit << true;
        QTest::newRow("attached values")
            << QStringList{"-style=Fusion", "--stylesheet=a.qss", "-qmljsdebugger=port:1234"}
            << C::open << false;
        QTest::newRow("values") << QStringList{"-platformtheme",
                                               "gtk3",
                                               "-plugin",
                                               "evdevtouch",
                                               "-qwindowgeometry",
                                               "100x100+0+0",
                                               "-qwindowicon",
                                               "k.png",
                                               "-session",
                                               "abc",
                                               "-style",
                                               "Fusion",
                                               "-stylesheet",
                                               "a.qss",
                                               "-geometry",
                                               "10x10",
                                               "-name",
                                               "kg",
                                               "-title",
                                               "Keyglide",
                                               "-visual",
                                               "33",
                                               "-ncols",
                                               "4",
                                               "-platformpluginpath",
                                               "/opt/qt/plugins",
                                               "--toggle"}
                                << C::toggle << true;
        QTest::newRow("flags") << QStringList{"-reverse", "--reverse",    "-widgetcount",
                                              "-nograb",  "-dograb",      "-sync",
                                              "-cmap",    "-testability", "--open"}
                               << C::open << true;
    }

    void qtOptionsPass() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Command, command);
        QFETCH(bool, given);

        const CommandLine line = CommandLine::parse(QStringList{"keyglide"} + arguments);
        QVERIFY2(line.outcome() == CommandLine::Outcome::run, qPrintable(line.message()));
        QCOMPARE(line.command(), command);
        QCOMPARE(line.hasCommand(), given);
    }

    void qtOptionsNeedTheirValue_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("messageContains");
        QTest::newRow("-platform last") << QStringList{"--open", "-platform"} << "'-platform'";
        QTest::newRow("--style last") << QStringList{"--style"} << "'--style'";
        // Not Qt's, even though Qt's option names start with these letters.
        QTest::newRow("-plat") << QStringList{"-plat", "xcb"} << "Unknown option";
        QTest::newRow("---platform") << QStringList{"---platform", "xcb"} << "Unknown option";
    }

    void qtOptionsNeedTheirValue() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, messageContains);
        const CommandLine line = CommandLine::parse(QStringList{"keyglide"} + arguments);
        QCOMPARE(line.outcome(), CommandLine::Outcome::error);
        QVERIFY2(line.message().contains(messageContains), qPrintable(line.message()));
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
