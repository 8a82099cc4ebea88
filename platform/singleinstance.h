#pragma once

#include "platform/commandline.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One Keyglide per user. The first launch takes a lock file and listens on a local socket in the
// user's runtime folder; a later launch hands its command over that socket and exits. The lock
// needs no application object, so a launch learns whether it is the first before it makes one:
// a later launch then needs no display.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, secondary, failed };
    Q_ENUM(Role)

    // `folder` holds the lock and the socket; by default the user's runtime folder.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `command` to the running one and returns secondary
    // once it has acknowledged it. A lock left by a crashed instance is taken over.
    Role claim(CommandLine::Command command);

    // claim() in its steps. lock() takes the lock (primary: nothing else runs; secondary: another
    // instance holds it). A primary then listens, once an application object exists; a secondary
    // hands its command over, which waits for a running instance that has yet to listen.
    Role lock();
    bool listen();
    bool handOver(CommandLine::Command command);

    // Why a step failed.
    QString errorString() const { return m_error; }

    QString lockPath() const;
    QString socketPath() const;

signals:
    void openRequested();
    void toggleRequested();
    void settingsRequested();
    void quitRequested();

private:
    void serve(QLocalSocket* socket);
    void dispatch(CommandLine::Command command);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QString m_error;
};
