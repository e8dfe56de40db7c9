#pragma once
// The end of the desktop session as the scanner hears of it: the session
// manager (or anyone ending the program politely) sends SIGTERM. Where the
// original learns of the session's end when its window is destroyed and
// then runs the Exit action, this turns the signal into a Qt signal on the
// window thread, so that the same Exit action runs.

#include <QObject>

class QSocketNotifier;

class SessionEnd : public QObject {
    Q_OBJECT

public:
    // Takes over SIGTERM for the life of the process; one object only.
    explicit SessionEnd(QObject* parent = nullptr);
    ~SessionEnd() override;

signals:
    // SIGTERM arrived; emitted on the thread that made the object.
    void ending();

private:
    QSocketNotifier* notifier_ = nullptr;
};
