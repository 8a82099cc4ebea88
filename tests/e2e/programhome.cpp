#include "programhome.h"

#include <QDir>
#include <QFile>
#include <QSettings>

ProgramHome::ProgramHome() {
    if (!m_root.isValid()) {
        return;
    }
    const QDir root(m_root.path());
    for (const char* folder : {"home", "config/Keyglide", "data", "cache", "runtime"}) {
        if (!root.mkpath(QString::fromLatin1(folder))) {
            return;
        }
    }
    QSettings settings(root.filePath(QStringLiteral("config/Keyglide/Keyglide.conf")),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("hasLaunchedBefore"), true);
    settings.setValue(QStringLiteral("migratedShortcutToShift4"), true);
    settings.sync();
    m_valid = settings.status() == QSettings::NoError &&
              QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
}

QProcessEnvironment ProgramHome::environment() const {
    const QDir root(m_root.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));
    // Nothing listens on port 1 of the loopback: the program stays signed out.
    environment.insert(QStringLiteral("KEYGLIDE_BACKEND_URL"),
                       QStringLiteral("http://127.0.0.1:1"));
    environment.remove(QStringLiteral("KEYGLIDE_PUBLISHABLE_KEY"));
    return environment;
}
