#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line: at most one command for the (running) instance, or a request for
// help or the version. Parsing never exits the process; the caller prints `message` and decides.
class CommandLine {
public:
    // What a launch asks of the running instance. No argument means `open`.
    enum class Command { open, toggle, settings, quit };
    enum class Outcome { run, help, version, error };

    static CommandLine parse(const QStringList& arguments);

    Outcome outcome() const { return m_outcome; }
    Command command() const { return m_command; }
    // The help or version text to print, or the error to report (without a trailing newline).
    QString message() const { return m_message; }

    // The command's option name ("toggle" for --toggle); also its form on the instance socket.
    static QString name(Command command);
    static std::optional<Command> fromName(const QString& name);

private:
    Outcome m_outcome = Outcome::run;
    Command m_command = Command::open;
    QString m_message;
};
