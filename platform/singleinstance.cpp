#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

const QString baseName = QStringLiteral("io.keyglide.Keyglide");

// A command line on the socket is a command name and a newline; anything longer is not ours.
constexpr qint64 maxLineLength = 32;
// How long a second launch waits for the running one to listen and answer.
constexpr int handOverTimeoutMs = 5000;
constexpr unsigned long retryPauseMs = 50;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                : std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server != nullptr) {
        m_server->close();
    }
}

QString SingleInstance::lockPath() const {
    return QDir(m_folder).filePath(baseName + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const {
    return QDir(m_folder).filePath(baseName + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::claim(CommandLine::Command command) {
    switch (lock()) {
    case Role::primary:
        return listen() ? Role::primary : Role::failed;
    case Role::secondary:
        return handOver(command) ? Role::secondary : Role::failed;
    case Role::failed:
        break;
    }
    return Role::failed;
}

SingleInstance::Role SingleInstance::lock() {
    m_error.clear();
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("no runtime folder for the instance lock");
        return Role::failed;
    }
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(lockPath());
        // The lock lives as long as the program: stale only when its owner is gone, not by age.
        m_lock->setStaleLockTime(0);
    }
    if (m_lock->isLocked() || m_lock->tryLock(0)) {
        return Role::primary;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        m_error = QStringLiteral("cannot create the lock file %1").arg(lockPath());
        return Role::failed;
    }
    return Role::secondary;
}

bool SingleInstance::listen() {
    m_error.clear();
    if (m_server != nullptr) {
        return true;
    }
    if (!m_lock || !m_lock->isLocked()) {
        m_error = QStringLiteral("listening without the instance lock");
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock makes the socket ours: one left behind by a crashed instance goes.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        m_lock->unlock();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            serve(socket);
        }
    });
    return true;
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A client that never finishes its line is dropped.
    QTimer::singleShot(handOverTimeoutMs, socket, [socket] { socket->abort(); });
    const auto readCommand = [this, socket] {
        if (socket->state() != QLocalSocket::ConnectedState) {
            return;
        }
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxLineLength) {
                socket->abort();
            }
            return;
        }
        const QString line = QString::fromUtf8(socket->readLine(maxLineLength + 1)).trimmed();
        const std::optional<CommandLine::Command> command = CommandLine::fromName(line);
        socket->write(command ? "ok\n" : "unknown\n");
        // Written out now: the command may end the program before the loop turns again.
        socket->flush();
        socket->disconnectFromServer();
        if (command) {
            dispatch(*command);
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, readCommand);
    readCommand();
}

void SingleInstance::dispatch(CommandLine::Command command) {
    switch (command) {
    case CommandLine::Command::open:
        emit openRequested();
        break;
    case CommandLine::Command::toggle:
        emit toggleRequested();
        break;
    case CommandLine::Command::settings:
        emit settingsRequested();
        break;
    case CommandLine::Command::quit:
        emit quitRequested();
        break;
    }
}

bool SingleInstance::handOver(CommandLine::Command command) {
    m_error.clear();
    // The running instance may hold the lock a moment before it listens: keep trying until the
    // deadline rather than failing the launch.
    const QDeadlineTimer deadline(handOverTimeoutMs);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("Keyglide is running but does not answer");
            return false;
        }
        socket.abort();
        QThread::msleep(retryPauseMs);
    }
    socket.write((CommandLine::name(command) + QLatin1Char('\n')).toUtf8());
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            m_error = QStringLiteral("Keyglide is running but does not answer");
            return false;
        }
    }
    if (socket.readLine().trimmed() != "ok") {
        m_error = QStringLiteral("the running Keyglide does not know the command");
        return false;
    }
    return true;
}
