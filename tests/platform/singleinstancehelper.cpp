// A stand-in for a Keyglide launch:
// `singleinstancehelper <folder> serve|crash|late [keyglide options]`. Prints "primary" or
// "secondary"; a primary in serve mode prints each command it receives and ends on quit; in crash
// mode it dies at once, leaving its lock and socket behind; in late mode it prints "locked" once it
// holds the lock and listens only after a line on its standard input, as a launch that is slow to
// make its application object.
#include "platform/commandline.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        return 2;
    }
    const QString folder = arguments.takeAt(1);
    const QString mode = arguments.takeAt(1);
    const CommandLine line = CommandLine::parse(arguments);
    if (line.outcome() != CommandLine::Outcome::run) {
        return 2;
    }

    SingleInstance instance(folder);
    const auto print = [](const char* text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    };
    if (mode == QLatin1String("late")) {
        if (instance.lock() != SingleInstance::Role::primary) {
            return 2;
        }
        print("locked");
        char buffer[8];
        if (std::fgets(buffer, sizeof buffer, stdin) == nullptr || !instance.listen()) {
            return 2;
        }
    }
    const SingleInstance::Role role = mode == QLatin1String("late")
                                          ? SingleInstance::Role::primary
                                          : instance.claim(line.command());
    switch (role) {
    case SingleInstance::Role::secondary:
        print("secondary");
        return 0;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
        return 2;
    case SingleInstance::Role::primary:
        print("primary");
        break;
    }
    if (mode == QLatin1String("crash")) {
        std::_Exit(3);
    }
    QObject::connect(&instance, &SingleInstance::openRequested, [&] { print("open"); });
    QObject::connect(&instance, &SingleInstance::toggleRequested, [&] { print("toggle"); });
    QObject::connect(&instance, &SingleInstance::settingsRequested, [&] { print("settings"); });
    QObject::connect(&instance, &SingleInstance::quitRequested, [&] {
        print("quit");
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
