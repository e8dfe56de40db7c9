#include "platform/crypto.h"

#include <openssl/evp.h>

#include <climits>

namespace platform {

struct Md5::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Md5::Md5() : context_(std::make_unique<Context>())
{
    ok_ = context_->ctx && EVP_DigestInit_ex(context_->ctx, EVP_md5(), nullptr) == 1;
}

Md5::~Md5() = default;

void Md5::update(const void* data, std::size_t size)
{
    if (ok_ && EVP_DigestUpdate(context_->ctx, data, size) != 1)
        ok_ = false;
}

Md5Digest Md5::finish()
{
    Md5Digest digest{};
    unsigned int length = 0;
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

constexpr unsigned char kZeroIv[TripleDes112Key::kBlockSize] = {};

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }

    // Padding is done by hand: the library holds back the last block of a
    // padded decryption, and a non-final step must give out every byte.
    bool init(const Md5Digest& key, int encrypting)
    {
        return ctx && EVP_CipherInit_ex(ctx, EVP_des_ede_cbc(), nullptr, key.data(), kZeroIv, encrypting) == 1
            && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    }

    bool restart() { return EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, kZeroIv, -1) == 1; }

    bool run(std::span<char> blocks)
    {
        if (blocks.size() % TripleDes112Key::kBlockSize != 0 || blocks.size() > INT_MAX)
            return false;
        if (blocks.empty())
            return true;
        auto* bytes = reinterpret_cast<unsigned char*>(blocks.data());
        int written = 0;
        return EVP_CipherUpdate(ctx, bytes, &written, bytes, static_cast<int>(blocks.size())) == 1
            && static_cast<std::size_t>(written) == blocks.size();
    }
};

}  // namespace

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

bool TripleDes112Key::encryptFinal(std::string& buffer, std::size_t from)
{
    if (from > buffer.size())
        return false;
    std::size_t padding = kBlockSize - (buffer.size() - from) % kBlockSize;
    buffer.append(padding, static_cast<char>(padding));
    return contexts_->encryption.run(std::span(buffer).subspan(from)) && contexts_->encryption.restart();
}

bool TripleDes112Key::decryptFinal(std::string& buffer, std::size_t from)
{
    if (from >= buffer.size() || !contexts_->decryption.run(std::span(buffer).subspan(from))
        || !contexts_->decryption.restart())
        return false;
    auto padding = static_cast<unsigned char>(buffer.back());
    if (padding == 0 || padding > kBlockSize || padding > buffer.size() - from)
        return false;
    for (std::size_t i = buffer.size() - padding; i < buffer.size(); ++i)
        if (static_cast<unsigned char>(buffer[i]) != padding)
            return false;
    buffer.resize(buffer.size() - padding);
    return true;
}

}  // namespace platform
