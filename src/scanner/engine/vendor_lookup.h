#pragma once
// The lookup service of the vendor web server, and the addresses the
// scanner builds for it. Every address is plain HTTP on the vendor host.

#include "platform/vendor_host.h"
#include "platform/volumes.h"
#include "scanner/engine/lookup.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// How long the window waits for the vendor web server; it handles no input
// meanwhile. The connectivity test fetches a small page once per scan mode
// and should not hold up a scan on a dead network; a batch may be answered
// by a busy server, and giving up on it only loses that batch.
struct LookupTimeouts {
    std::chrono::milliseconds connectivityTest = std::chrono::seconds(10);
    std::chrono::milliseconds batchRequest = std::chrono::seconds(30);
};

class VendorLookup : public LookupService {
public:
    VendorLookup(std::string host, std::string machineId, LookupTimeouts timeouts = {});

    // A GET of the root page: true unless it fails or the status is 404.
    bool isconnected() override;
    // A GET of the batch's lookupurl: the body of a successful reply, else "".
    std::string requestBatch(std::string_view batchText) override;

private:
    std::string host_;
    std::string machineId_;
    LookupTimeouts timeouts_;
};

// The serial number of the volume at a drive root ("C:\"); nullopt when it
// cannot be read.
using VolumeSerialSource = std::function<std::optional<std::uint32_t>(std::string_view root)>;

// The serial number of the Windows folder's volume read as a signed 32-bit
// number, in decimal without its sign; "0" when it cannot be read and for
// 80000000, which has no positive counterpart.
std::string machineId(const VolumeSerialSource& serialOf = platform::GetVolumeSerialNumber);

// The lookup request of a batch. The batch text goes into the address
// unchanged but for every "®", which is removed.
std::string lookupurl(std::string_view host, std::string_view batchText, std::string_view machineId);

// The details page of a file, which the result list and the threat pop-up
// open in the browser.
std::string detailsurl(std::string_view fileName, std::string_view digest,
                       const std::string& host = platform::vendorHost());

}  // namespace engine
