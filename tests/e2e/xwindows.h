#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// The windows of the X display named by DISPLAY as its X server sees them, read with xdotool,
// xwininfo and xprop.
namespace XWindows {

struct Window {
    QString id;
    bool exists = false;
    bool viewable = false;
    QRect geometry;
};

// Runs a tool to its end; its standard output, or none when it is missing or fails.
std::optional<QString> output(const QString& program, const QStringList& arguments);

Window describe(const QString& id);
// The windows of process `pid` (xdotool's search may add a few of other clients); only the mapped
// ones when `onlyViewable`.
QList<Window> ofProcess(qint64 pid, bool onlyViewable);
// The window of process `pid` that is `width` wide; a window that does not exist when none is.
Window ofProcess(qint64 pid, int width);
// The ids of the windows that name `pid` as their owner (_NET_WM_PID), and no others.
QStringList ownedBy(qint64 pid);
// The position a window asked for in its size hints (USPosition or PPosition); none without one.
std::optional<QPoint> requestedPosition(const QString& id);
// WM_CLASS of a window: its instance and class names.
QStringList wmClass(const QString& id);

} // namespace XWindows
