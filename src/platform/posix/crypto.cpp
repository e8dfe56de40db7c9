#include "platform/crypto.h"

#include <openssl/evp.h>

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

}  // namespace platform
