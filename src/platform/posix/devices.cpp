// The storage device of a drive root: the block device its file system is
// on (st_dev), found in sysfs through libudev. A partition answers for its
// disk, whose "removable" attribute is the removable-media flag; the bus is
// that of the nearest parent device on a bus Linux names.

#include "platform/devices.h"

#include "platform/files.h"

#include <libudev.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

namespace platform {

namespace {

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
using Udev = std::unique_ptr<udev, UdevDeleter>;
using UdevDevice = std::unique_ptr<udev_device, UdevDeleter>;

bool hasSubsystem(udev_device* device, const char* subsystem)
{
    const char* name = udev_device_get_subsystem(device);
    return name && std::strcmp(name, subsystem) == 0;
}

// The bus of a disk: USB wins over the SCSI layer that USB storage runs
// through, so the parents are searched for it first. Parents returned by
// libudev belong to their child and are not released here.
std::uint32_t busOf(udev_device* disk)
{
    if (udev_device_get_parent_with_subsystem_devtype(disk, "usb", "usb_device"))
        return BusTypeUsb;
    const char* sysname = udev_device_get_sysname(disk);
    if (sysname && std::strncmp(sysname, "loop", 4) == 0)
        return BusTypeFileBackedVirtual;
    for (udev_device* parent = udev_device_get_parent(disk); parent; parent = udev_device_get_parent(parent)) {
        if (hasSubsystem(parent, "nvme"))
            return BusTypeNvme;
        if (hasSubsystem(parent, "mmc"))
            return BusTypeMmc;
        if (hasSubsystem(parent, "scsi"))
            return BusTypeScsi;
    }
    return BusTypeUnknown;
}

}  // namespace

DeviceInfo GetDeviceInfo(std::string_view root)
{
    DeviceInfo info;
    if (root.size() < 2 || root[1] != ':')
        return info;
    const auto folder = drives()->root(root[0]);
    struct stat st {};
    if (!folder || ::stat(folder->c_str(), &st) != 0 || major(st.st_dev) == 0)
        return info;
    Udev context(udev_new());
    if (!context)
        return info;
    UdevDevice device(udev_device_new_from_devnum(context.get(), 'b', st.st_dev));
    if (!device)
        return info;
    udev_device* disk = device.get();
    const char* type = udev_device_get_devtype(disk);
    if (type && std::strcmp(type, "partition") == 0)
        disk = udev_device_get_parent_with_subsystem_devtype(disk, "block", "disk");
    if (!disk)
        return info;
    const char* removable = udev_device_get_sysattr_value(disk, "removable");
    info.valid = true;
    info.busType = busOf(disk);
    info.removableMedia = removable && std::strcmp(removable, "0") != 0 && *removable != '\0';
    return info;
}

std::string GetLogicalDriveStrings()
{
    std::string strings;
    for (const auto& [letter, folder] : drives()->drives()) {
        strings += letter;
        strings += ":\\";
        strings += '\0';
    }
    strings += '\0';
    return strings;
}

}  // namespace platform
