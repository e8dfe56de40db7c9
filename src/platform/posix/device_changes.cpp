// The two sources of device-change notifications. Block-device events come
// from udev's netlink monitor (from the daemon when it runs, so that the
// device is set up when the event arrives; from the kernel otherwise). The
// mount table is watched the way the kernel offers: a poll of
// /proc/self/mountinfo reports an exceptional condition once after each
// change, and the event loop's poll re-arms it.

#include "platform/device_changes.h"

#include "platform/files.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

struct DeviceChanges::Monitor {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;

    ~Monitor()
    {
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
};

DeviceChanges::DeviceChanges(QObject* parent) : QObject(parent), monitor_(std::make_unique<Monitor>())
{
    monitor_->context = udev_new();
    if (monitor_->context) {
        const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
        monitor_->monitor = udev_monitor_new_from_netlink(monitor_->context, source);
    }
    if (monitor_->monitor
        && (udev_monitor_filter_add_match_subsystem_devtype(monitor_->monitor, "block", nullptr) < 0
            || udev_monitor_enable_receiving(monitor_->monitor) < 0)) {
        udev_monitor_unref(monitor_->monitor);
        monitor_->monitor = nullptr;
    }
    if (monitor_->monitor) {
        deviceNotifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_->monitor), QSocketNotifier::Read, this);
        connect(deviceNotifier_, &QSocketNotifier::activated, this, &DeviceChanges::deviceEvent);
    }

    mountsFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mountsFd_ >= 0) {
        mountNotifier_ = new QSocketNotifier(mountsFd_, QSocketNotifier::Exception, this);
        connect(mountNotifier_, &QSocketNotifier::activated, this, &DeviceChanges::mountsEvent);
    }
}

DeviceChanges::~DeviceChanges()
{
    delete mountNotifier_;
    if (mountsFd_ >= 0)
        ::close(mountsFd_);
}

bool DeviceChanges::watchesDevices() const
{
    return deviceNotifier_ != nullptr;
}

bool DeviceChanges::watchesMounts() const
{
    return mountNotifier_ != nullptr;
}

void DeviceChanges::deviceEvent()
{
    // Every queued event is taken, so that one burst gives one notification.
    bool blockChange = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_->monitor)) {
        const char* action = udev_device_get_action(device);
        if (action
            && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0
                || std::strcmp(action, "change") == 0))
            blockChange = true;
        udev_device_unref(device);
    }
    if (blockChange)
        notify();
}

void DeviceChanges::mountsEvent()
{
    notify();
}

void DeviceChanges::notify()
{
    refreshDrives();
    emit changed();
}

}  // namespace platform
