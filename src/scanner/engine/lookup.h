#pragma once
// The online lookup of files that no local list knows.

#include <string>
#include <string_view>

namespace engine {

// The vendor's lookup service as the scan loop sees it.
class LookupService {
public:
    virtual ~LookupService() = default;
    // True when the vendor web server answers.
    virtual bool isconnected() = 0;
    // The body of the answer to one batch; "" when the request failed.
    virtual std::string requestBatch(std::string_view batchText) = 0;
};

// The fields of one lookup item, in the order they are sent.
struct LookupItem {
    std::string fileName;
    std::string company;
    std::string product;
    std::string version;
    std::string fileLength;  // decimal
    std::string path;        // hashing path after the lookup character rules
    std::string digest;      // lower case
    std::string osName;
    // Present for the process, Run-entry and class-registration scans only.
    bool hasSource = false;
    std::string sourceDetail;
    std::string sourceLetter;
};

// The fields joined by "<".
std::string lookupitem(const LookupItem& item);

}  // namespace engine
