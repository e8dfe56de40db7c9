#pragma once
// The password-enciphered file store of the signature lists.
//
// Files are enciphered whole with a two-key triple-DES key derived from the
// MD5 hash of a password, in 1000-byte chunks (see chunked_cipher.h). The
// byte format is what other installations read, so it never changes; how a
// file is rewritten is ours: the result is written beside the file and
// takes its place only once complete, so a failure or a crash never leaves
// a list cut short or half converted.

#include "scanner/datafiles/chunked_cipher.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace datafiles {

// Failure codes of the file operations.
enum CryptCode : int {
    CryptOk = 0,
    CryptFileNotFound = 2,
    CryptTooLarge = 8,  // the whole file cannot be held in memory
    CryptEncryptFailed = 1009,
    CryptDeriveKeyFailed = 1011,
    CryptDecryptFailed = 1012,
    CryptOpenFailed = 1016,
    CryptReadFailed = 1017,
    CryptWriteFailed = 1018,
    CryptIsDirectory = 1021,
};

struct CryptResult {
    int code = CryptOk;
    std::string text;          // the failure's text, empty on success
    bool ignored = false;      // the instance was busy: nothing was done
    bool destination = false;  // the failure concerns the destination file

    bool ok() const { return code == CryptOk && !ignored; }
};

// The enciphered bytes of an earlier text that a new one starts with.
struct EncipheredStart {
    std::string_view cipher;
    std::size_t plainLength = 0;  // 0: none
};

class EzCryptoApi {
public:
    enum HashAlgorithms { Md2 = 0, Md4 = 1, Md5 = 2, Sha1 = 3 };
    enum EncryptionAlgorithms { Rc2 = 0, Rc4 = 1, Des = 2, TripleDes = 3, TripleDes112 = 4 };

    // pump runs pending window messages between chunks; other handlers may
    // call this instance from inside it and find it busy.
    explicit EzCryptoApi(Pump pump = {});

    int HashAlgorithm() const { return hashAlgorithm_; }
    int EncryptionAlgorithm() const { return encryptionAlgorithm_; }
    // False when the value is out of range ("Illegal property value"): the
    // property keeps its value.
    [[nodiscard]] bool setHashAlgorithm(int value);
    [[nodiscard]] bool setEncryptionAlgorithm(int value);
    void setPassword(std::string password) { password_ = std::move(password); }
    // Tells whether deciphered bytes are what the file should hold; a wrong
    // password can give bytes that happen to end in valid padding, or no
    // padding at all. Bytes it refuses are never written nor handed out:
    // the operation fails with code 1012 and the refusal text.
    using PlainCheck = std::function<bool(std::string_view plain)>;
    void setPlainCheck(PlainCheck check, std::string refusal)
    {
        plainCheck_ = std::move(check);
        plainRefusal_ = std::move(refusal);
    }

    bool busy() const { return busy_; }

    CryptResult EncryptFile(std::string_view path);
    CryptResult DecryptFile(std::string_view path);
    // Create or replace destination; source is left as it is.
    CryptResult EncryptToDestFile(std::string_view source, std::string_view destination);
    CryptResult DecryptToDestFile(std::string_view source, std::string_view destination);
    // Sees a file's enciphered bytes as they were read, before deciphering.
    using ReadBytes = std::function<void(std::string_view)>;
    // The bytes DecryptFile would leave in the file; the file is not touched.
    // read, when given, sees exactly the bytes that were deciphered.
    CryptResult DecryptToMemory(std::string_view path, std::string& plain, const ReadBytes& read = {});
    // Deciphers bytes held in memory (a downloaded piece of a list) in place.
    CryptResult DecryptBytes(std::string& bytes);
    // Enciphers plain and puts the result in destination's place whole
    // (a new file beside it, then a rename), keeping its attribute as an
    // in-place encryption does. With unchanged, the whole chunks of the
    // earlier text keep their cipher text (see encipherAfter). written, when
    // given, sees the enciphered bytes once they are written.
    CryptResult EncryptToFile(std::string plain, std::string_view destination, const ReadBytes& written = {},
                              const EncipheredStart& unchanged = {});

private:
    class BusyMark;
    // Checks the path, derives the key, reads the file and converts its bytes.
    CryptResult convert(std::string_view path, bool encrypting, std::string& bytes, const ReadBytes& read = {});
    // The key of the password; nullopt when the algorithms give none.
    std::optional<platform::TripleDes112Key> deriveKey() const;
    // Converts bytes in place and checks what deciphering gives.
    CryptResult convertBytes(std::string& bytes, bool encrypting);
    CryptResult convertInPlace(std::string_view path, bool encrypting);
    CryptResult convertToDest(std::string_view source, std::string_view destination, bool encrypting);

    Pump pump_;
    int hashAlgorithm_ = Md5;
    int encryptionAlgorithm_ = Rc2;
    std::string password_;
    PlainCheck plainCheck_;
    std::string plainRefusal_;
    bool busy_ = false;
};

// The DOS attribute a rewritten list file gets back, given the ones it
// had: only the first of system, hidden, read-only and temporary it had.
std::uint32_t attributeKeptOnRewrite(std::uint32_t attributes);

// Whole files are held in memory, with room for a second copy while one is
// written: a file beyond half the machine's memory is refused before any
// of it is read.
bool wholeFileFitsInMemory(std::int64_t size);

}  // namespace datafiles
