#pragma once
// One running scanner per user and application folder. The first instance
// holds a lock file in the user's private folder (private_folder.h); a later start
// finds the lock taken. Once its window is up, the running instance listens
// on a local socket beside the lock: that is how a later start hands over a
// folder to scan or asks for the window, and a socket that answers tells
// that the scanner is up. A lock, folder or socket that cannot be the
// user's own is a failure with a message, never taken for another instance.

#include "scanner/app/instance_client.h"
#include "scanner/app/instance_server.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        Claimed,  // this is now the running instance
        Running,  // another instance of this user holds the lock
        Failed,   // the lock could not be had; failure() says why
    };

    // key: what makes an instance distinct (the application folder).
    explicit SingleInstance(const QString& key, QObject* parent = nullptr,
                            instance::ServerLimits limits = instance::ServerLimits{});

    [[nodiscard]] Claim claim();
    // Starts taking messages from later starts; call once the window is up.
    // False when the socket cannot be made; failure() says why.
    [[nodiscard]] bool listen();
    // Gives up the lock and the socket, for a program that ends without
    // unwinding (the Exit action).
    void release();
    // Why the last claim() or listen() failed.
    const QString& failure() const { return failure_; }

    // Sends a message to the running instance and waits for its answer.
    [[nodiscard]] instance::SendOutcome send(instance::MessageKind kind, const QString& text = {}) const;
    [[nodiscard]] instance::SendOutcome send(instance::MessageKind kind, const QByteArray& payload) const;
    // True when the running instance of this user listens.
    [[nodiscard]] bool answers() const;

    // The lock file and socket name, derived from the key, in the folder.
    const QString& name() const { return name_; }
    const QString& lockPath() const { return lockPath_; }
    const QString& socketPath() const { return socketPath_; }
    // The connections the listening instance holds now.
    std::size_t openConnections() const { return server_.openConnections(); }

signals:
    // A folder handed over that the scanner can take as it is.
    void folderReceived(const QString& folder);
    // A later start asks for the window.
    void showRequested();

private:
    instance::Answer take(instance::MessageKind kind, const QByteArray& payload);

    QString name_;
    std::string folder_;
    QString lockPath_;
    QString socketPath_;
    QString failure_;
    std::unique_ptr<QLockFile> lock_;
    instance::InstanceServer server_;
};
