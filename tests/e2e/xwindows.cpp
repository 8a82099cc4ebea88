#include "xwindows.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

constexpr int toolTimeoutMs = 30000;

QStringList windowIds(qint64 pid, bool onlyViewable) {
    QStringList arguments{QStringLiteral("search")};
    if (onlyViewable) {
        arguments << QStringLiteral("--onlyvisible");
    }
    arguments << QStringLiteral("--pid") << QString::number(pid) << QStringLiteral("--name")
              << QStringLiteral(".*");
    return XWindows::output(QStringLiteral("xdotool"), arguments)
        .value_or(QString())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

std::optional<QString> XWindows::output(const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(toolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

XWindows::Window XWindows::describe(const QString& id) {
    const QString info =
        output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).value_or(QString());
    Window window;
    window.id = id;
    if (info.isEmpty()) {
        return window;
    }
    const auto number = [&info](const QString& label) {
        const QRegularExpression pattern(QRegularExpression::escape(label) +
                                         QStringLiteral(R"(:\s*(-?\d+))"));
        return pattern.match(info).captured(1).toInt();
    };
    window.exists = true;
    window.viewable = info.contains(QLatin1String("Map State: IsViewable"));
    window.geometry = QRect(number(QStringLiteral("Absolute upper-left X")),
                            number(QStringLiteral("Absolute upper-left Y")),
                            number(QStringLiteral("Width")), number(QStringLiteral("Height")));
    return window;
}

QList<XWindows::Window> XWindows::ofProcess(qint64 pid, bool onlyViewable) {
    QList<Window> windows;
    for (const QString& id : windowIds(pid, onlyViewable)) {
        if (const Window window = describe(id);
            window.exists && (window.viewable || !onlyViewable)) {
            windows.append(window);
        }
    }
    return windows;
}

XWindows::Window XWindows::ofProcess(qint64 pid, int width) {
    // The search also lists the window manager's frames around the program's windows, which have
    // the same width and go away when the window is unmapped: only the program's own window,
    // which carries a class, counts.
    for (const QString& id : windowIds(pid, false)) {
        if (Window candidate = describe(id);
            candidate.exists && candidate.geometry.width() == width && !wmClass(id).isEmpty()) {
            return candidate;
        }
    }
    return {};
}

QStringList XWindows::ownedBy(qint64 pid) {
    return output(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)})
        .value_or(QString())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::optional<QPoint> XWindows::requestedPosition(const QString& id) {
    const QString hints = output(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), id, QStringLiteral("WM_NORMAL_HINTS")})
                              .value_or(QString());
    const QRegularExpressionMatch location =
        QRegularExpression(
            QStringLiteral(R"re((?:user|program) specified location: (-?\d+), (-?\d+))re"))
            .match(hints);
    if (!location.hasMatch()) {
        return std::nullopt;
    }
    return QPoint(location.captured(1).toInt(), location.captured(2).toInt());
}

QStringList XWindows::wmClass(const QString& id) {
    // WM_CLASS(STRING) = "instance", "class"
    const QString line =
        output(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_CLASS")})
            .value_or(QString());
    QStringList names;
    const QRegularExpression quoted(QStringLiteral(R"re("([^"]*)")re"));
    for (const QRegularExpressionMatch& match : quoted.globalMatch(line)) {
        names << match.captured(1);
    }
    return names;
}
