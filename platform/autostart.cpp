#include "platform/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

const QString appId = QStringLiteral("io.keyglide.Keyglide");

// Whether the entry's [Desktop Entry] group says Hidden=true (the user turned it off).
bool isHidden(QFile& file) {
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Hidden")) {
            return line.mid(equals + 1).trimmed() == QLatin1String("true");
        }
    }
    return false;
}

} // namespace

Autostart::Autostart(QString program)
    : m_program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program)) {}

QString Autostart::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + appId + QStringLiteral(".desktop");
}

bool Autostart::isEnabled() const {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return !isHidden(file);
}

QString Autostart::setEnabled(bool enabled) const {
    return enabled ? enable() : disable();
}

QString Autostart::quoteExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    const bool needsQuotes =
        argument.isEmpty() ||
        std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    if (needsQuotes) {
        quoted.clear();
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\')) {
                quoted += QLatin1Char('\\');
            }
            quoted += c;
        }
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // A literal percent sign is doubled; then the value is a string, whose backslashes and
    // control characters are escaped once more.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    quoted.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    quoted.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return quoted;
}

QString Autostart::execCommand() const {
    const QFileInfo program(m_program);
    const QString found = QStandardPaths::findExecutable(program.fileName());
    if (!found.isEmpty() && !program.canonicalFilePath().isEmpty() &&
        QFileInfo(found).canonicalFilePath() == program.canonicalFilePath()) {
        return quoteExecArgument(program.fileName());
    }
    return quoteExecArgument(program.absoluteFilePath());
}

QString Autostart::entry() const {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Keyglide\n"
                          "Comment=Typing test in a bubble at the top of the screen\n"
                          "Exec=%1\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execCommand(), appId);
}

QString Autostart::enable() const {
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create the folder %1").arg(folder);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    const QByteArray content = entry().toUtf8();
    if (file.write(content) != content.size()) {
        QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return {};
}

QString Autostart::disable() {
    QFile file(filePath());
    if (!file.exists() && !QFileInfo(file).isSymLink()) {
        return {};
    }
    if (!file.remove()) {
        return file.errorString();
    }
    return {};
}
