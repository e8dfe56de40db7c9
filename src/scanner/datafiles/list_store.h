#pragma once
// The store of the signature lists: the password scheme every list file of
// every installation is enciphered with.

#include "scanner/datafiles/ez_crypto_api.h"

#include <string>

namespace datafiles {

// The build's NORVANE_LIST_PASSWORD; the variable of that name in the
// environment overrides it for a run. Every delivered list opens with the
// build's default.
std::string listPassword();

// An instance set up for the lists: two-key triple DES, MD5, the password,
// and deciphered bytes that are no list (isListText) refused as "wrong
// password or damaged list".
EzCryptoApi makeListStore(Pump pump = {});

}  // namespace datafiles
