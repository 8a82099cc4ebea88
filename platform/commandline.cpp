#include "platform/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <array>

namespace {

constexpr std::array allCommands = {CommandLine::Command::open, CommandLine::Command::toggle,
                                    CommandLine::Command::settings, CommandLine::Command::quit};

QString describe(CommandLine::Command command) {
    switch (command) {
    case CommandLine::Command::open:
        return QStringLiteral("Open the typing bubble (the default).");
    case CommandLine::Command::toggle:
        return QStringLiteral("Open the typing bubble, or close it when it is open.");
    case CommandLine::Command::settings:
        return QStringLiteral("Open the settings window.");
    case CommandLine::Command::quit:
        return QStringLiteral("Quit the running Keyglide.");
    }
    return {};
}

// The parser names the program after the application object's first argument, or a placeholder
// before that object exists; the usage line says the name the program was started by.
QString helpText(const QCommandLineParser& parser, const QStringList& arguments) {
    QString program = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    if (program.isEmpty()) {
        program = QStringLiteral("keyglide");
    }
    const QString named = QCoreApplication::instance() != nullptr
                              ? QCoreApplication::arguments().constFirst()
                              : QStringLiteral("<executable_name>");
    QString text = parser.helpText().trimmed();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const qsizetype at = text.indexOf(named);
    if (at >= 0 && (lineEnd < 0 || at < lineEnd)) {
        text.replace(at, named.size(), program);
    }
    return text;
}

} // namespace

QString CommandLine::name(Command command) {
    switch (command) {
    case Command::open:
        return QStringLiteral("open");
    case Command::toggle:
        return QStringLiteral("toggle");
    case Command::settings:
        return QStringLiteral("settings");
    case Command::quit:
        return QStringLiteral("quit");
    }
    return {};
}

std::optional<CommandLine::Command> CommandLine::fromName(const QString& name) {
    for (const Command command : allCommands) {
        if (CommandLine::name(command) == name) {
            return command;
        }
    }
    return std::nullopt;
}

CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A typing test in a bubble at the top of the screen. A second launch "
                       "hands its command to the running Keyglide."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    for (const Command command : allCommands) {
        parser.addOption(QCommandLineOption(name(command), describe(command)));
    }

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.m_outcome = Outcome::error;
        result.m_message = parser.errorText();
        return result;
    }
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        result.m_outcome = Outcome::help;
        result.m_message = helpText(parser, arguments);
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.m_outcome = Outcome::version;
        result.m_message = QCoreApplication::applicationName() + QLatin1Char(' ') +
                           QCoreApplication::applicationVersion();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.m_outcome = Outcome::error;
        result.m_message =
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return result;
    }

    int given = 0;
    for (const Command command : allCommands) {
        if (parser.isSet(name(command))) {
            result.m_command = command;
            ++given;
        }
    }
    if (given > 1) {
        result.m_outcome = Outcome::error;
        result.m_command = Command::open;
        result.m_message =
            QStringLiteral("Give at most one of --open, --toggle, --settings and --quit.");
    }
    return result;
}
