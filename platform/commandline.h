#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line: at most one command for the (running) instance, or a request for
// help or the version. Parsing never exits the process; the caller prints `message` and decides.
// Qt's own options (-platform xcb, -style=Fusion, --reverse, ...) are passed over: the
// application object takes them.
class CommandLine {
public:
    // What a launch asks of the running instance. No argument means `open`.
    enum class Command { open, toggle, settings, quit };
    enum class Outcome { run, help, version, error };

    static CommandLine parse(const QStringList& arguments);

    Outcome outcome() const { return m_outcome; }
    Command command() const { return m_command; }
    // Whether a command was given (a launch without one, such as at login, opens nothing).
    bool hasCommand() const { return m_hasCommand; }
    // The help or version text to print, or the error to report (without a trailing newline).
    QString message() const { return m_message; }

    // The command's option name ("toggle" for --toggle); also its form on the instance socket.
    static QString name(Command command);
    static std::optional<Command> fromName(const QString& name);

private:
    // `arguments` without Qt's own options and their values; an error when one lacks its value.
    static QStringList withoutQtOptions(const QStringList& arguments, QString* error);

    Outcome m_outcome = Outcome::run;
    Command m_command = Command::open;
    bool m_hasCommand = false;
    QString m_message;
};
