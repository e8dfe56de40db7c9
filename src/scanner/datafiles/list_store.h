#pragma once
// The store of the signature lists: the password scheme every list file of
// every installation is enciphered with.

#include "scanner/datafiles/ez_crypto_api.h"

#include <string>
#include <string_view>

namespace datafiles {

// The build's NORVANE_LIST_PASSWORD; the variable of that name in the
// environment overrides it for a run. Every delivered list opens with the
// build's default.
std::string listPassword();

// Whether deciphered bytes are a list: hexadecimal digits, spaces and line
// breaks only. A cipher text that ends on a chunk border brings the padding
// of its last block back with the plain text; that tail is allowed.
bool isListText(std::string_view plain);

// An instance set up for the lists: two-key triple DES, MD5, the password,
// and deciphered bytes that are no list refused as "wrong password or
// damaged list".
EzCryptoApi makeListStore(Pump pump = {});

}  // namespace datafiles
