/*
 * SingleInstance derives a name from the user and the key. claim() takes a lock file under that
 * name in the private folder, and listen() opens the socket server beside it; release() undoes
 * both for an exit that does not unwind. A later start calls send() or answers() against the same
 * socket path. Messages the server receives come back through take(), which checks them and turns
 * them into the folderReceived or showRequested signals.
 */
#include "scanner/app/single_instance.h"

#include "scanner/app/handed_folder.h"
#include "scanner/app/private_folder.h"

#include <QCryptographicHash>

#include <unistd.h>

namespace {

// The whole exchange of a send and its answer may take up to 5 seconds, while answers() gives up
// connecting after 1 second.
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kConnectTimeoutMs = 1000;

// Maps a lock failure to the text put after the lock path. NoError and LockFailedError fall
// through to "it is held", though claim() turns LockFailedError into Running without asking here.
QString lockError(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::NoError:
    case QLockFile::LockFailedError:
        break;
    case QLockFile::PermissionError:
        return "permission denied";
    case QLockFile::UnknownError:
        return "it cannot be written";
    }
    return "it is held";
}

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent, instance::ServerLimits limits)
    : QObject(parent), server_([this](auto kind, const auto& payload) { return take(kind, payload); }, limits)
{
    // Hashing the effective user id and the key, with a newline between them, keeps users and
    // application folders apart. The first 24 hex digits give a name that holds none of the key's
    // own characters.
    QByteArray digest =
        QCryptographicHash::hash((QString::number(::geteuid()) + '\n' + key).toUtf8(), QCryptographicHash::Sha256);
    name_ = "norvaneantimalware-" + digest.toHex().left(24);
    // Without a folder the paths stay empty: nothing is locked, and a send
    // finds no scanner.
    if (auto folder = instance::privateFolderPath()) {
        folder_ = std::move(*folder);
        lockPath_ = QString::fromStdString(folder_) + '/' + name_ + ".lock";
        socketPath_ = QString::fromStdString(folder_) + '/' + name_ + ".socket";
    }
}

SingleInstance::Claim SingleInstance::claim()
{
    failure_.clear();
    if (folder_.empty()) {
        failure_ = "there is no folder of this user's own for the lock: XDG_RUNTIME_DIR is not set, and neither "
                   "is a cache folder of the user's own (XDG_CACHE_HOME or HOME)";
        return Claim::Failed;
    }
    if (auto refused = instance::makePrivateFolder(folder_)) {
        failure_ = refused->message;
        return Claim::Failed;
    }
    lock_ = std::make_unique<QLockFile>(lockPath_);
    lock_->setStaleLockTime(0);  // a lock left by a dead process is taken over by its owner's pid check
    // A zero timeout makes tryLock return at once instead of waiting for the holder.
    if (lock_->tryLock(0))
        return Claim::Claimed;
    const QLockFile::LockError error = lock_->error();
    lock_.reset();
    if (error == QLockFile::LockFailedError)
        return Claim::Running;
    failure_ = QString("cannot take the lock %1: %2").arg(lockPath_, lockError(error));
    return Claim::Failed;
}

bool SingleInstance::listen()
{
    failure_.clear();
    // The folder is checked again: it may have changed since the lock was taken.
    auto refused = instance::checkPrivateFolder(folder_);
    if (!refused)
        refused = server_.listen(socketPath_.toStdString());
    if (refused)
        failure_ = refused->message;
    return !refused;
}

void SingleInstance::release()
{
    server_.close();
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

instance::SendOutcome SingleInstance::send(instance::MessageKind kind, const QString& text) const
{
    return send(kind, text.toUtf8());
}

instance::SendOutcome SingleInstance::send(instance::MessageKind kind, const QByteArray& payload) const
{
    return instance::sendMessage(socketPath_.toStdString(), kind, payload, kAnswerTimeoutMs);
}

bool SingleInstance::answers() const
{
    return instance::answers(socketPath_.toStdString(), kConnectTimeoutMs);
}

// Runs for each message the server takes, and its Answer goes back to the sender; an accepted
// message gets the default one. A refused folder gets its refusal text and emits no signal.
instance::Answer SingleInstance::take(instance::MessageKind kind, const QByteArray& payload)
{
    switch (kind) {
    case instance::MessageKind::ScanFolder:
        if (auto refused = instance::refuseHandedFolder(payload))
            return {instance::AnswerKind::Refused, refused->message};
        emit folderReceived(QString::fromUtf8(payload));
        break;
    case instance::MessageKind::ShowWindow:
        emit showRequested();
        break;
    }
    return {};
}
