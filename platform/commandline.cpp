#include "platform/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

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
    if (parser.isSet(helpOption)) {
        result.m_outcome = Outcome::help;
        result.m_message = parser.helpText().trimmed();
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
