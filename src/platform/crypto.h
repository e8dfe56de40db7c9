#pragma once
// Cryptographic services of the platform: MD5 digests and the two-key
// triple-DES key that the platform derives from an MD5 hash; for the
// product's own files, SHA-256 digests and sealing (authenticated
// encryption) under a key derived from a secret.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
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

// A two-key triple-DES key (CALG_3DES_112) in the platform's default block
// mode: CBC with an all-zero initial vector and PKCS#5 padding on the final
// block. Work goes in steps, as with CryptEncrypt and CryptDecrypt: the
// chaining state runs on from one step to the next, and a final step pads
// (or checks and strips the padding) and starts the chain afresh.
class TripleDes112Key {
public:
    // The key CryptDeriveKey makes from an MD5 hash: the hash is as long as
    // the key, so its bytes are the key's bytes.
    static std::optional<TripleDes112Key> derive(const Md5Digest& hash);
    ~TripleDes112Key();
    TripleDes112Key(TripleDes112Key&& other) noexcept;
    TripleDes112Key& operator=(TripleDes112Key&& other) noexcept;
    TripleDes112Key(const TripleDes112Key&) = delete;
    TripleDes112Key& operator=(const TripleDes112Key&) = delete;

    static constexpr std::size_t kBlockSize = 8;

    // A non-final step in place; the length must be a multiple of the block.
    bool encrypt(std::span<char> blocks);
    bool decrypt(std::span<char> blocks);
    // The final step on buffer[from, end): encrypting appends 1 to 8 bytes
    // of padding; decrypting checks the padding and cuts it off. False (and
    // the buffer in an unspecified state) on a bad length or bad padding.
    bool encryptFinal(std::string& buffer, std::size_t from);
    // Goes on encrypting as if a non-final step had just given lastBlock as
    // its last block: what follows enciphers as it would after the whole
    // text that ended there.
    bool continueEncryptionAfter(std::span<const char, kBlockSize> lastBlock);
    bool decryptFinal(std::string& buffer, std::size_t from);

private:
    struct Contexts;
    explicit TripleDes112Key(std::unique_ptr<Contexts> contexts);
    bool restart();
    std::unique_ptr<Contexts> contexts_;
};

using Sha256Digest = std::array<std::uint8_t, 32>;

// Nullopt when the library fails.
std::optional<Sha256Digest> sha256(std::string_view data);

// Incremental SHA-256. A failed library call makes finish() give nullopt.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    std::optional<Sha256Digest> finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
    bool ok_ = true;
};

// Fills bytes from the system's secure random source; false when it fails.
[[nodiscard]] bool randomBytes(std::span<std::uint8_t> bytes);

// AES-256-GCM under a key derived from a secret with HKDF-SHA-256. Sealing
// enciphers in place and gives a tag that covers the bytes and the
// associated data; opening deciphers only what carries its tag.
class SealingKey {
public:
    using Salt = std::array<std::uint8_t, 16>;
    using Nonce = std::array<std::uint8_t, 12>;
    using Tag = std::array<std::uint8_t, 16>;

    // The key for one purpose (HKDF's info), one salt a file.
    static std::optional<SealingKey> derive(std::string_view secret, const Salt& salt, std::string_view purpose);

    [[nodiscard]] bool seal(const Nonce& nonce, std::string_view associated, std::span<char> bytes, Tag& tag) const;
    // False, and the bytes unspecified, when the tag does not match.
    [[nodiscard]] bool open(const Nonce& nonce, std::string_view associated, std::span<char> bytes,
                            const Tag& tag) const;

private:
    explicit SealingKey(const std::array<std::uint8_t, 32>& key) : key_(key) {}
    std::array<std::uint8_t, 32> key_;
};

}  // namespace platform
