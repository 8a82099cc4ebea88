#include "platform/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

constexpr std::array allCommands = {CommandLine::Command::open, CommandLine::Command::toggle,
                                    CommandLine::Command::settings, CommandLine::Command::quit};

// The options of the application object, its platform plugin and its style (as Qt's
// documentation and Qt's own parsers list them), with a value or without.
constexpr std::array qtOptionsWithValue = {
    "platform",     "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowtitle", "qwindowicon",        "session",       "style",  "stylesheet",
    "display",      "geometry",           "name",          "title",  "visual",
    "ncols"};
constexpr std::array qtFlags = {"reverse", "widgetcount", "nograb",      "dograb",
                                "sync",    "cmap",        "testability", "qmljsdebugger"};

template <std::size_t size>
bool isOneOf(const QString& name, const std::array<const char*, size>& names) {
    return std::any_of(names.begin(), names.end(),
                       [&name](const char* known) { return name == QLatin1String(known); });
}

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

QStringList CommandLine::withoutQtOptions(const QStringList& arguments, QString* error) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Qt reads its options with one dash or two, and a few also as -name=value.
        QString name;
        if (i > 0 && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-") &&
            argument != QLatin1String("--")) {
            name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        }
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const QString bare = equals < 0 ? name : name.left(equals);
        if (isOneOf(bare, qtFlags) || (equals >= 0 && isOneOf(bare, qtOptionsWithValue))) {
            continue;
        }
        if (isOneOf(name, qtOptionsWithValue)) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("Missing value after '%1'.").arg(argument);
                return {};
            }
            ++i;
            continue;
        }
        kept << argument;
    }
    return kept;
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
    QString qtOptionError;
    const QStringList ours = withoutQtOptions(arguments, &qtOptionError);
    if (!qtOptionError.isEmpty()) {
        result.m_outcome = Outcome::error;
        result.m_message = qtOptionError;
        return result;
    }
    if (!parser.parse(ours)) {
        result.m_outcome = Outcome::error;
        result.m_message = parser.errorText();
        return result;
    }
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        result.m_outcome = Outcome::help;
        result.m_message = helpText(parser, ours);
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
            result.m_hasCommand = true;
            ++given;
        }
    }
    if (given > 1) {
        result.m_outcome = Outcome::error;
        result.m_command = Command::open;
        result.m_hasCommand = false;
        result.m_message =
            QStringLiteral("Give at most one of --open, --toggle, --settings and --quit.");
    }
    return result;
}
