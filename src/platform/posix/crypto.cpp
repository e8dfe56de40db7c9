/*
 * Hashing, a two-key triple-DES block cipher, HKDF key derivation and AES-256-GCM sealing, all
 * over OpenSSL's EVP interface. Md5 and Sha256 set up a digest context in the constructor and feed
 * it through update; any failing step clears ok_, and later steps then do nothing. TripleDes112Key
 * keeps separate encryption and decryption contexts keyed from an MD5 digest. Callers pass whole
 * blocks to encrypt or decrypt and end each message with encryptFinal or decryptFinal, which pad
 * by hand and return the chain to the zero IV. SealingKey derives a 32-byte key and seals or opens
 * bytes in place.
 */
#include "platform/crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace platform {

struct Md5::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Md5::Md5() : context_(std::make_unique<Context>())
{
    // ok_ is false when the context could not be allocated or initialised; update and finish then
    // leave it untouched.
    ok_ = context_->ctx && EVP_DigestInit_ex(context_->ctx, EVP_md5(), nullptr) == 1;
}

Md5::~Md5() = default;

void Md5::update(const void* data, std::size_t size)
{
    // Once ok_ is false it stays false, so a failed update poisons the whole hash instead of
    // silently skipping data.
    if (ok_ && EVP_DigestUpdate(context_->ctx, data, size) != 1)
        ok_ = false;
}

Md5Digest Md5::finish()
{
    Md5Digest digest{};
    unsigned int length = 0;
    // A failure is recorded only in ok_; the digest still comes back, but it is then no valid
    // hash.
    if (ok_ && (EVP_DigestFinal_ex(context_->ctx, digest.data(), &length) != 1 || length != digest.size()))
        ok_ = false;
    return digest;
}

Md5Digest md5(std::string_view data)
{
    Md5 hash;
    hash.update(data.data(), data.size());
    return hash.finish();
}

namespace {

// Every message starts its CBC chain from zero bytes; the encryption chain continues from another
// block only through chainFrom.
constexpr unsigned char kZeroIv[TripleDes112Key::kBlockSize] = {};

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }

    // Padding is done by hand: the library holds back the last block of a
    // padded decryption, and a non-final step must give out every byte.
    bool init(const Md5Digest& key, int encrypting)
    {
        // The 16-byte MD5 digest is the 16-byte key that des_ede_cbc expects. Padding is turned
        // off so that each update returns exactly as many bytes as it was given.
        return ctx && EVP_CipherInit_ex(ctx, EVP_des_ede_cbc(), nullptr, key.data(), kZeroIv, encrypting) == 1
            && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    }

    // The null cipher and key keep the current ones and -1 keeps the direction; only the IV goes
    // back to zero, for the next message.
    bool restart() { return EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, kZeroIv, -1) == 1; }
    bool chainFrom(const unsigned char* block)
    {
        return EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, block, -1) == 1;
    }

    bool run(std::span<char> blocks)
    {
        // Only whole blocks are taken, and the library's length is an int. With 8-byte DES blocks,
        // 20 bytes fail here, while 0 bytes succeed without calling the library.
        if (blocks.size() % TripleDes112Key::kBlockSize != 0 || blocks.size() > INT_MAX)
            return false;
        if (blocks.empty())
            return true;
        auto* bytes = reinterpret_cast<unsigned char*>(blocks.data());
        int written = 0;
        // The blocks are changed in place; with padding off, the output must match the input
        // length exactly.
        return EVP_CipherUpdate(ctx, bytes, &written, bytes, static_cast<int>(blocks.size())) == 1
            && static_cast<std::size_t>(written) == blocks.size();
    }
};

}  // namespace

// Two contexts let the encryption and decryption chains advance independently under the same key.
struct TripleDes112Key::Contexts {
    CipherContext encryption;
    CipherContext decryption;
};

TripleDes112Key::TripleDes112Key(std::unique_ptr<Contexts> contexts) : contexts_(std::move(contexts)) {}
TripleDes112Key::~TripleDes112Key() = default;
TripleDes112Key::TripleDes112Key(TripleDes112Key&& other) noexcept = default;
TripleDes112Key& TripleDes112Key::operator=(TripleDes112Key&& other) noexcept = default;

std::optional<TripleDes112Key> TripleDes112Key::derive(const Md5Digest& hash)
{
    auto contexts = std::make_unique<Contexts>();
    // Both directions are keyed from the same hash; if either init fails, no key is returned.
    if (!contexts->encryption.init(hash, 1) || !contexts->decryption.init(hash, 0))
        return std::nullopt;
    return TripleDes112Key(std::move(contexts));
}

bool TripleDes112Key::encrypt(std::span<char> blocks)
{
    return contexts_->encryption.run(blocks);
}

bool TripleDes112Key::decrypt(std::span<char> blocks)
{
    return contexts_->decryption.run(blocks);
}

bool TripleDes112Key::continueEncryptionAfter(std::span<const char, kBlockSize> lastBlock)
{
    // The next encryption chains from lastBlock, as if the message went on after that ciphertext
    // block.
    return contexts_->encryption.chainFrom(reinterpret_cast<const unsigned char*>(lastBlock.data()));
}

bool TripleDes112Key::encryptFinal(std::string& buffer, std::size_t from)
{
    if (from > buffer.size())
        return false;
    // Padding is always 1 to kBlockSize bytes, each holding the pad length. With 8-byte blocks, 13
    // bytes after from get 3 bytes of 3, and 16 bytes get a full block of 8s.
    std::size_t padding = kBlockSize - (buffer.size() - from) % kBlockSize;
    buffer.append(padding, static_cast<char>(padding));
    // The restart after the run makes the next message on this key start from the zero IV again.
    return contexts_->encryption.run(std::span(buffer).subspan(from)) && contexts_->encryption.restart();
}

bool TripleDes112Key::decryptFinal(std::string& buffer, std::size_t from)
{
    // The tail must hold at least one block, and run rejects a tail that is not a whole number of
    // blocks.
    if (from >= buffer.size() || !contexts_->decryption.run(std::span(buffer).subspan(from))
        || !contexts_->decryption.restart())
        return false;
    auto padding = static_cast<unsigned char>(buffer.back());
    // The last byte must lie in 1..kBlockSize and fit inside the tail, and every pad byte must
    // equal it. On false the buffer already holds the decrypted bytes, padding included.
    if (padding == 0 || padding > kBlockSize || padding > buffer.size() - from)
        return false;
    for (std::size_t i = buffer.size() - padding; i < buffer.size(); ++i)
        if (static_cast<unsigned char>(buffer[i]) != padding)
            return false;
    buffer.resize(buffer.size() - padding);
    return true;
}

std::optional<Sha256Digest> sha256(std::string_view data)
{
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1
        || length != digest.size())
        return std::nullopt;
    return digest;
}

struct Sha256::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : context_(std::make_unique<Context>())
{
    ok_ = context_->ctx && EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size)
{
    if (ok_ && EVP_DigestUpdate(context_->ctx, data, size) != 1)
        ok_ = false;
}

std::optional<Sha256Digest> Sha256::finish()
{
    Sha256Digest digest{};
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(context_->ctx, digest.data(), &length) != 1 || length != digest.size())
        return std::nullopt;
    return digest;
}

bool randomBytes(std::span<std::uint8_t> bytes)
{
    // RAND_bytes takes an int count, so a span longer than INT_MAX is refused rather than
    // truncated.
    return bytes.size() <= INT_MAX && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

std::optional<SealingKey> SealingKey::derive(std::string_view secret, const Salt& salt, std::string_view purpose)
{
    // HKDF with SHA-256 uses secret as the input key, salt as the salt and purpose as the info, so
    // two purposes give unrelated keys from one secret.
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    if (!kdf)
        return std::nullopt;
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
    if (!ctx)
        return std::nullopt;
    // This is a writable array because the parameter constructor takes a char pointer; a size of 0
    // lets OpenSSL measure the string.
    char digestName[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(purpose.data()), purpose.size()),
        OSSL_PARAM_construct_end(),
    };
    // 32 bytes is the AES-256 key length used by runGcm.
    std::array<std::uint8_t, 32> key{};
    if (EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) != 1)
        return std::nullopt;
    return SealingKey(key);
}

namespace {

// One AES-256-GCM pass over bytes in place, in pieces the library's int
// lengths can take.
bool runGcm(const std::array<std::uint8_t, 32>& key, const SealingKey::Nonce& nonce, std::string_view associated,
            std::span<char> bytes, SealingKey::Tag& tag, int encrypting)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data(), encrypting) != 1)
        return false;
    int written = 0;
    // The associated data goes in with a null output, so it is authenticated but neither encrypted
    // nor returned. Empty data skips this step.
    if (!associated.empty()
        && (associated.size() > INT_MAX
            || EVP_CipherUpdate(ctx.get(), nullptr, &written, reinterpret_cast<const unsigned char*>(associated.data()),
                                static_cast<int>(associated.size()))
                != 1))
        return false;
    // Pieces of 1 GiB keep each length within int: 3.5 GiB goes as 1, 1, 1 and 0.5 GiB.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
        auto* piece = reinterpret_cast<unsigned char*>(bytes.data() + done);
        int length = static_cast<int>(std::min(kPiece, bytes.size() - done));
        if (EVP_CipherUpdate(ctx.get(), piece, &written, piece, length) != 1 || written != length)
            return false;
    }
    // When opening, the expected tag is set before the final step, so that step fails when the tag
    // does not match.
    if (!encrypting
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1)
        return false;
    unsigned char last[16];
    // GCM writes no bytes at the final step; last is only the room the call requires.
    if (EVP_CipherFinal_ex(ctx.get(), last, &written) != 1)
        return false;
    // When sealing, the tag exists only after the final step, so it is read here.
    return !encrypting
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()), tag.data()) == 1;
}

}  // namespace

bool SealingKey::seal(const Nonce& nonce, std::string_view associated, std::span<char> bytes, Tag& tag) const
{
    return runGcm(key_, nonce, associated, bytes, tag, 1);
}

bool SealingKey::open(const Nonce& nonce, std::string_view associated, std::span<char> bytes, const Tag& tag) const
{
    // runGcm takes the tag by mutable reference, so the caller's const tag is copied. The bytes
    // are decrypted in place even when the check then fails.
    Tag expected = tag;
    return runGcm(key_, nonce, associated, bytes, expected, 0);
}

}  // namespace platform
