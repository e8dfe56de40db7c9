#pragma once
// Device-change notifications on the window thread: the kernel's events
// for block devices (a disk or partition appearing, removed or changed,
// through libudev's monitor) and every change of this process's mount
// table. Before each notification the process-wide drive table is read
// again, so that a drive mounted meanwhile has its letter.
//
// What changed is not told: the one listener asks for itself.

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace platform {

class DeviceChanges : public QObject {
    Q_OBJECT

public:
    explicit DeviceChanges(QObject* parent = nullptr);
    ~DeviceChanges() override;

    // Whether the kernel's device events and the mount table are watched;
    // false for each when it could not be opened (no netlink, no /proc).
    bool watchesDevices() const;
    bool watchesMounts() const;

signals:
    void changed();

private:
    void deviceEvent();
    void mountsEvent();
    void notify();

    struct Monitor;
    std::unique_ptr<Monitor> monitor_;
    QSocketNotifier* deviceNotifier_ = nullptr;
    QSocketNotifier* mountNotifier_ = nullptr;
    int mountsFd_ = -1;
};

}  // namespace platform
