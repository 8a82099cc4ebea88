#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A private D-Bus session bus for a test process: a dbus-daemon of its own, with no service
// activation, so that no real desktop service starts on it. Start it before anything connects to
// the session bus (the D-Bus library reads the address once per process); it sets
// DBUS_SESSION_BUS_ADDRESS.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool isRunning() const { return m_pid > 0; }
    // Why there is no bus ("dbus-daemon is not installed", ...), for a QSKIP.
    QString problem() const { return m_problem; }

private:
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    QString m_problem;
};
