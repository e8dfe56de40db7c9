#include "scanner/datafiles/list_store.h"

#include "list_password_default.h"

#include <cstdlib>

namespace datafiles {

std::string listPassword()
{
    if (const char* password = std::getenv("NORVANE_LIST_PASSWORD"))
        return password;
    return NORVANE_LIST_PASSWORD_DEFAULT;
}

EzCryptoApi makeListStore(Pump pump)
{
    EzCryptoApi store(std::move(pump));
    (void)store.setEncryptionAlgorithm(EzCryptoApi::TripleDes112);  // a value in range is always taken
    store.setPassword(listPassword());
    return store;
}

}  // namespace datafiles
