#include "scanner/datafiles/list_store.h"

#include "list_password_default.h"
#include "scanner/datafiles/list_text.h"

#include <cstdlib>

namespace datafiles {

std::string listPassword()
{
    // Set but empty counts as unset, as with the other variables.
    if (const char* password = std::getenv("NORVANE_LIST_PASSWORD"); password && *password)
        return password;
    return NORVANE_LIST_PASSWORD_DEFAULT;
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
