#pragma once
// One running scanner per user and application folder. The first instance
// holds a lock file in the user's runtime folder; a later start finds the
// lock taken and ends. Once its window is up, the running instance listens
// on a local socket of the same name: that is how a later start hands over
// a text (a folder to scan), and a socket that answers tells that the
// scanner is up.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // key: what makes an instance distinct (the application folder).
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);

    // True when no other instance holds the lock: this one is now the
    // running instance.
    [[nodiscard]] bool claim();
    // Starts taking texts from later starts; call once the window is up.
    void listen();
    // Gives up the lock and the socket, for a program that ends without
    // unwinding (the Exit action).
    void release();

    // Sends a text to the running instance; false when none answers.
    [[nodiscard]] bool sendToRunning(const QString& text) const;

    // The lock file and socket name, derived from the user and the key.
    const QString& name() const { return name_; }
    const QString& lockPath() const { return lockPath_; }

signals:
    void messageReceived(const QString& text);

private:
    void readConnection(QLocalSocket* socket);

    QString name_;
    QString lockPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
