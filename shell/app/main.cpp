#include "account/backend.h"
#include "account/backendsettings.h"
#include "platform/commandline.h"
#include "platform/displaybackend.h"
#include "platform/singleinstance.h"
#include "shell/appdelegate.h"
#include "shell/largeblocks.h"
#include "shell/notchcontroller.h"

#include <QApplication>

#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stream);
}

} // namespace

int main(int argc, char* argv[]) {
    mapLargeBlocksOnTheirOwn();
    // Before anything of Qt's GUI: the platform plugin is fixed when the application object is
    // made.
    DisplayBackend::choose(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.keyglide.Keyglide"));
    QApplication::setOrganizationName(QStringLiteral("Keyglide"));
    QApplication::setApplicationName(QStringLiteral("Keyglide"));
    QApplication::setApplicationVersion(QStringLiteral(KEYGLIDE_VERSION));

    // Parsed before the application object exists, so --help and --version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const CommandLine commandLine = CommandLine::parse(arguments);
    switch (commandLine.outcome()) {
    case CommandLine::Outcome::help:
    case CommandLine::Outcome::version:
        print(stdout, commandLine.message());
        return 0;
    case CommandLine::Outcome::error:
        print(stderr, commandLine.message());
        return 2;
    case CommandLine::Outcome::run:
        break;
    }

    // The lock needs no application object: a launch that only hands its command to the running
    // Keyglide needs no display.
    SingleInstance instance;
    switch (instance.lock()) {
    case SingleInstance::Role::secondary: {
        const QCoreApplication handOver(argc, argv);
        if (!instance.handOver(commandLine.command())) {
            print(stderr, QStringLiteral("keyglide: ") + instance.errorString());
            return 1;
        }
        return 0;
    }
    case SingleInstance::Role::failed:
        print(stderr, QStringLiteral("keyglide: ") + instance.errorString());
        return 1;
    case SingleInstance::Role::primary:
        break;
    }
    if (commandLine.command() == CommandLine::Command::quit) {
        return 0;
    }
    if (!DisplayBackend::hasDisplay()) {
        print(stderr,
              QStringLiteral("keyglide: no display to show Keyglide on (neither DISPLAY nor "
                             "WAYLAND_DISPLAY names one), and no Keyglide is running"));
        return 1;
    }
    if (const QString notice = DisplayBackend::notice(); !notice.isEmpty()) {
        print(stderr, QStringLiteral("keyglide: ") + notice);
    }
    if (const QString& error = Backend::settings().error; !error.isEmpty()) {
        print(stderr, QStringLiteral("keyglide: ") + error);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // A later launch that came while this one was starting has waited for this. Its command is
    // read in the event loop, once the connections below are made.
    if (!instance.listen()) {
        print(stderr, QStringLiteral("keyglide: ") + instance.errorString());
        return 1;
    }

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    QObject::connect(&instance, &SingleInstance::openRequested, &delegate,
                     [&delegate] { delegate.open(); });
    QObject::connect(&instance, &SingleInstance::toggleRequested, &delegate,
                     [&delegate] { delegate.toggle(); });
    QObject::connect(&instance, &SingleInstance::settingsRequested, &delegate,
                     &AppDelegate::openSettings);
    QObject::connect(&instance, &SingleInstance::quitRequested, &delegate, &AppDelegate::quit);

    // A first launch given a command carries it out; a plain one (at login) just starts.
    switch (commandLine.command()) {
    case CommandLine::Command::toggle:
    case CommandLine::Command::open:
        if (commandLine.hasCommand()) {
            delegate.open();
        }
        break;
    case CommandLine::Command::settings:
        delegate.openSettings();
        break;
    case CommandLine::Command::quit:
        break;
    }
    return QApplication::exec();
}
