#pragma once
// Cryptographic services of the platform: MD5 digests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

using Md5Digest = std::array<std::uint8_t, 16>;

// Incremental MD5. A failed library call makes ok() false for good.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    bool ok() const { return ok_; }
    void update(const void* data, std::size_t size);
    // The digest of everything added; nullopt-like failure shows as !ok().
    Md5Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
    bool ok_ = true;
};

Md5Digest md5(std::string_view data);

}  // namespace platform
