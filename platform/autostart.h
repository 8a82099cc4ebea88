#pragma once

#include <QString>

// Launch at login through the XDG autostart folder: the program is started at login when
// $XDG_CONFIG_HOME/autostart/io.keyglide.Keyglide.desktop exists and is not Hidden=true.
class Autostart {
public:
    // `program` is the binary that login should start; by default the running one.
    explicit Autostart(QString program = {});

    // The autostart entry's path (it need not exist).
    static QString filePath();

    bool isEnabled() const;

    // Writes or removes the entry. Returns an empty string on success, else a short description
    // of what failed, fit to follow "Couldn't update login item: ".
    [[nodiscard]] QString setEnabled(bool enabled) const;

    // The entry written by setEnabled(true).
    QString entry() const;

    // How the entry starts the program: its plain name when that name, looked up on PATH, is this
    // program (it then survives a move of both), else its absolute path. Quoted for Exec.
    QString execCommand() const;

    // `argument` quoted for an Exec key: quoted only when needed, then escaped as a string value.
    static QString quoteExecArgument(const QString& argument);

private:
    QString enable() const;
    static QString disable();

    QString m_program;
};
