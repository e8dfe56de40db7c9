#pragma once
// Storage devices behind the drives of the drive table, as the storage
// property query of a volume reports them: whether the device could be
// asked at all, the bus it sits on and whether its media are removable.
//
// On Linux the device is the block device holding the drive root's file
// system; its bus and removable flag come from sysfs through libudev.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// STORAGE_BUS_TYPE values for the buses Linux names.
enum : std::uint32_t {
    BusTypeUnknown = 0,
    BusTypeScsi = 1,
    BusTypeUsb = 7,
    BusTypeMmc = 13,
    BusTypeFileBackedVirtual = 15,  // a loop device
    BusTypeNvme = 17,
};

struct DeviceInfo {
    bool valid = false;  // the device could be found and asked
    std::uint32_t busType = BusTypeUnknown;
    bool removableMedia = false;  // the kernel's "removable" attribute of the disk
};

// The device of a drive root ("E:\"): not valid when the drive is unknown,
// or its folder lies on no block device (a virtual or network file system).
DeviceInfo GetDeviceInfo(std::string_view root);

// The roots of the drive table in letter order, each "X:\" followed by a
// NUL, the whole ended by a second NUL.
std::string GetLogicalDriveStrings();

}  // namespace platform
