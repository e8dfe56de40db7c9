#include "scanner/app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 1000;

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent)
{
    QByteArray digest =
        QCryptographicHash::hash((QString::number(getuid()) + '\n' + key).toUtf8(), QCryptographicHash::Sha256);
    name_ = "norvaneantimalware-" + digest.toHex().left(24);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    lockPath_ = folder + '/' + name_ + ".lock";
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection())
            readConnection(socket);
    });
}

bool SingleInstance::claim()
{
    lock_ = std::make_unique<QLockFile>(lockPath_);
    lock_->setStaleLockTime(0);  // a lock left by a dead process is taken over by its owner's pid check
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    return true;
}

void SingleInstance::listen()
{
    // Holding the lock, a socket of that name can only be left over.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    (void)server_.listen(name_);
}

void SingleInstance::release()
{
    server_.close();
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

bool SingleInstance::sendToRunning(const QString& text) const
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(text.toUtf8() + '\n');
    bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::readConnection(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        while (socket->canReadLine())
            emit messageReceived(QString::fromUtf8(socket->readLine()).trimmed());
    });
}
