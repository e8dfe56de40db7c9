#include "scanner/datafiles/list_store.h"

#include "list_password_default.h"

#include <cstdlib>

namespace datafiles {

namespace {

// The padding of a final block: 1 to 8 bytes, each holding their count.
std::size_t paddingLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    std::size_t count = static_cast<unsigned char>(bytes.back());
    if (count == 0 || count > platform::TripleDes112Key::kBlockSize || count > bytes.size())
        return 0;
    std::string_view tail = bytes.substr(bytes.size() - count);
    return tail.find_first_not_of(bytes.back()) == std::string_view::npos ? count : 0;
}

}  // namespace

std::string listPassword()
{
    // Set but empty counts as unset, as with the other variables.
    if (const char* password = std::getenv("NORVANE_LIST_PASSWORD"); password && *password)
        return password;
    return NORVANE_LIST_PASSWORD_DEFAULT;
}

bool isListText(std::string_view plain)
{
    if (plain.size() > kChunkLength && plain.size() % kChunkLength == 0)
        plain.remove_suffix(paddingLength(plain));
    return plain.find_first_not_of("0123456789abcdefABCDEF \r\n") == std::string_view::npos;
}

EzCryptoApi makeListStore(Pump pump)
{
    EzCryptoApi store(std::move(pump));
    (void)store.setEncryptionAlgorithm(EzCryptoApi::TripleDes112);  // a value in range is always taken
    store.setPassword(listPassword());
    store.setPlainCheck(isListText, "wrong password or damaged list");
    return store;
}

}  // namespace datafiles
