#include "platform/displaybackend.h"

#include <QByteArrayList>
#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>

#include <xcb/xcb.h>

namespace {

struct Choice {
    // The plugins Qt will try, in order, without their options ("xcb" for "xcb:foo=1").
    QByteArrayList platforms;
    QByteArray displayArgument;
    QString notice;
};

Choice& choice() {
    static Choice instance;
    return instance;
}

// The value of one of Qt's options taking a value. Qt reads its options anywhere on the command
// line, with one dash or two, the last one winning: so does this.
QByteArray optionValue(int argc, const char* const* argv, QByteArrayView name) {
    QByteArray value;
    for (int i = 1; i + 1 < argc; ++i) {
        QByteArrayView argument(argv[i]);
        if (argument.startsWith("--")) {
            argument = argument.sliced(1);
        }
        if (argument == name) {
            value = argv[++i];
        }
    }
    return value;
}

bool isWaylandSession() {
    return qgetenv("XDG_SESSION_TYPE") == "wayland" ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QByteArray xDisplayName() {
    return choice().displayArgument.isEmpty() ? qgetenv("DISPLAY") : choice().displayArgument;
}

bool xDisplayAnswers() {
    const QByteArray name = xDisplayName();
    if (name.isEmpty()) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// A Wayland client connects to $WAYLAND_DISPLAY, "wayland-0" when unset, in the runtime folder
// unless the name is a path.
bool waylandSocketExists() {
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty()) {
        name = QStringLiteral("wayland-0");
    }
    if (QDir::isAbsolutePath(name)) {
        return QFileInfo::exists(name);
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(name));
}

const QString consequence = QStringLiteral(
    "the bubble cannot be placed at the top centre of the screen or kept above other windows");

} // namespace

void DisplayBackend::choose(int argc, const char* const* argv) {
    Choice& state = choice();
    state = {};
    state.displayArgument = optionValue(argc, argv, "-display");

    // Qt takes -platform over QT_QPA_PLATFORM.
    QByteArray chosen = optionValue(argc, argv, "-platform");
    if (chosen.isEmpty()) {
        chosen = qgetenv("QT_QPA_PLATFORM");
    }
    const bool userChose = !chosen.isEmpty();
    if (!userChose && isWaylandSession()) {
        if (xDisplayAnswers()) {
            chosen = "xcb";
            qputenv("QT_QPA_PLATFORM", chosen);
        } else {
            chosen = "wayland";
            state.notice = QStringLiteral("XWayland is not available, so Keyglide runs as a "
                                          "native Wayland program: ") +
                           consequence + QLatin1Char('.');
        }
    }
    // Without a choice Qt starts on its default platform, xcb.
    for (const QByteArray& entry : (chosen.isEmpty() ? QByteArray("xcb") : chosen).split(';')) {
        state.platforms.append(entry.split(':').constFirst().trimmed());
    }
    if (userChose && state.platforms.constFirst().startsWith("wayland")) {
        state.notice = QStringLiteral("Keyglide runs as a native Wayland program, as chosen at "
                                      "launch: ") +
                       consequence +
                       QStringLiteral(". Start it without QT_QPA_PLATFORM or -platform to run "
                                      "through XWayland.");
    }
}

QString DisplayBackend::notice() {
    return choice().notice;
}

bool DisplayBackend::hasDisplay() {
    const QByteArrayList& platforms = choice().platforms;
    if (platforms.isEmpty()) {
        return !xDisplayName().isEmpty();
    }
    for (const QByteArray& platform : platforms) {
        if (platform == "xcb" ? !xDisplayName().isEmpty()
                              : !platform.startsWith("wayland") || waylandSocketExists()) {
            return true;
        }
    }
    return false;
}
