/*
 * Reads a whole file into memory, converts it with the chunked cipher under a key derived from the
 * password, and writes it back with a replacing write. Each public call first takes a BusyMark, so
 * a call made from inside the pump while another call runs returns at once, marked ignored.
 * convert() does the checks and the reading, convertBytes() the cipher steps and the plain check,
 * and writeAll() turns the platform's write outcome into a CryptResult. On a rewrite, the one
 * attribute the file keeps is read before the write and set after it.
 */
#include "scanner/datafiles/ez_crypto_api.h"

#include "platform/files.h"
#include "platform/memory.h"

#include <algorithm>
#include <filesystem>
#include <new>

namespace datafiles {

namespace {

// A code not listed here gets empty text, and the result is never marked ignored.
CryptResult failure(int code, bool encrypting)
{
    const char* text = "";
    switch (code) {
    case CryptFileNotFound:
        text = "File not found";
        break;
    case CryptTooLarge:
        text = "File too large to be held in memory";
        break;
    case CryptEncryptFailed:
        text = "Error encrypting File";
        break;
    case CryptDeriveKeyFailed:
        text = encrypting ? "Error to derive a key for encryption" : "Error to derive a key for decryption";
        break;
    case CryptDecryptFailed:
        text = "Error decrypting File";
        break;
    case CryptOpenFailed:
        text = "Error opening source File";
        break;
    case CryptReadFailed:
        text = "Error reading from File";
        break;
    case CryptWriteFailed:
        text = "Error writing to File";
        break;
    case CryptIsDirectory:
        text = encrypting ? "EzCryptApi does not encrypt directories" : "EzCryptApi does not decrypt directories";
        break;
    }
    return CryptResult{code, text, false};
}

// Returns a CryptCode, not a result. The size is checked against memory and the whole buffer
// allocated before any reading. Reads then loop until the buffer is full, and a read giving 0 or
// less before then, as when the file shrank, is a read failure.
int readAll(std::string_view path, std::string& bytes)
{
    platform::ReadOnlyFile file(path);
    if (!file.isOpen())
        return CryptOpenFailed;
    std::int64_t size = file.size();
    if (size < 0)
        return CryptReadFailed;
    if (!wholeFileFitsInMemory(size))
        return CryptTooLarge;
    try {
        bytes.clear();
        platform::resizeInLargePages(bytes, static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return CryptTooLarge;
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        std::int64_t n = file.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            return CryptReadFailed;
        got += static_cast<std::size_t>(n);
    }
    return CryptOk;
}

// Writes the result over path; a failure names what went wrong there.
CryptResult writeAll(std::string_view path, std::string_view bytes, bool encrypting, bool destination)
{
    CryptResult result;
    switch (platform::writeFileReplacing(path, bytes)) {
    case platform::ReplaceResult::Written:
        return result;
    case platform::ReplaceResult::CannotCreate:
        result = failure(CryptOpenFailed, encrypting);
        // Only a destination that cannot be created gets a text of its own; other failures keep
        // the common text.
        if (destination)
            result.text = "Error opening destination File";
        break;
    case platform::ReplaceResult::WriteFailed:
        result = failure(CryptWriteFailed, encrypting);
        break;
    case platform::ReplaceResult::OwnerNotKept:
        result = failure(CryptWriteFailed, encrypting);
        result.text += ": the file's owner or group cannot be kept";
        break;
    case platform::ReplaceResult::HardLinksNotKept:
        result = failure(CryptWriteFailed, encrypting);
        result.text += ": the file has other hard links, which a rewrite would split";
        break;
    }
    result.destination = destination;
    return result;
}

// A call on a busy instance returns at once and does nothing.
CryptResult ignoredCall()
{
    return CryptResult{CryptOk, "", true};
}

}  // namespace

class EzCryptoApi::BusyMark {
public:
    // taken_ records whether this mark set the flag, and only such a mark clears it. A nested call
    // that found the instance busy therefore leaves the outer call's flag set when it returns.
    explicit BusyMark(bool& busy) : busy_(busy), taken_(!busy) { busy_ = true; }
    ~BusyMark()
    {
        if (taken_)
            busy_ = false;
    }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
    // False when the instance was busy already.
    bool taken() const { return taken_; }

private:
    bool& busy_;
    bool taken_;
};

EzCryptoApi::EzCryptoApi(Pump pump) : pump_(std::move(pump)) {}

bool EzCryptoApi::setHashAlgorithm(int value)
{
    // The range check relies on the enumerators being consecutive: 0 to 3 here, and 0 to 4 for the
    // encryption algorithms.
    if (value < Md2 || value > Sha1)
        return false;
    hashAlgorithm_ = value;
    return true;
}

bool EzCryptoApi::setEncryptionAlgorithm(int value)
{
    if (value < Rc2 || value > TripleDes112)
        return false;
    encryptionAlgorithm_ = value;
    return true;
}

CryptResult EzCryptoApi::convert(std::string_view path, bool encrypting, std::string& bytes, const ReadBytes& read)
{
    auto posix = platform::resolvePath(path);
    std::error_code ec;
    // The error codes are not looked at: a path whose existence cannot be learned counts as not
    // found, and one whose type cannot be learned is taken for a file.
    if (!posix || !std::filesystem::exists(*posix, ec))
        return failure(CryptFileNotFound, encrypting);
    if (std::filesystem::is_directory(*posix, ec))
        return failure(CryptIsDirectory, encrypting);
    // The key is derived before the file is read, as the platform does.
    if (!deriveKey())
        return failure(CryptDeriveKeyFailed, encrypting);
    if (int code = readAll(path, bytes); code != CryptOk)
        return failure(code, encrypting);
    if (read)
        read(bytes);
    // convertBytes derives the key again; the derivation above is thrown away and only makes a
    // wrong algorithm setting fail before any reading.
    return convertBytes(bytes, encrypting);
}

std::optional<platform::TripleDes112Key> EzCryptoApi::deriveKey() const
{
    // This store offers the scheme of the lists only: an MD5 hash and a
    // two-key triple-DES key; other algorithms cannot give a key.
    if (hashAlgorithm_ != Md5 || encryptionAlgorithm_ != TripleDes112)
        return std::nullopt;
    // encryptionAlgorithm_ starts as Rc2, so until it is set to TripleDes112 every conversion
    // fails with code 1011.
    return platform::TripleDes112Key::derive(platform::md5(password_));
}

CryptResult EzCryptoApi::convertBytes(std::string& bytes, bool encrypting)
{
    auto key = deriveKey();
    if (!key)
        return failure(CryptDeriveKeyFailed, encrypting);
    bool converted = false;
    // An allocation failure during the cipher steps is reported as too large.
    try {
        converted = encrypting ? encipherChunks(bytes, *key, pump_) : decipherChunks(bytes, *key, pump_);
    } catch (const std::bad_alloc&) {
        return failure(CryptTooLarge, encrypting);
    }
    if (!converted)
        return failure(encrypting ? CryptEncryptFailed : CryptDecryptFailed, encrypting);
    // The check applies only to deciphered bytes. A refusal carries code 1012 with plainRefusal_
    // as its text, so convertInPlace writes nothing and DecryptToMemory leaves plain untouched.
    if (!encrypting && plainCheck_ && !plainCheck_(bytes))
        return CryptResult{CryptDecryptFailed, plainRefusal_, false};
    return {};
}

CryptResult EzCryptoApi::convertInPlace(std::string_view path, bool encrypting)
{
    BusyMark mark(busy_);
    if (!mark.taken())
        return ignoredCall();
    std::string bytes;
    if (CryptResult result = convert(path, encrypting, bytes); !result.ok())
        return result;
    // The attribute is read before the rewrite replaces the file, and it is set on the new file
    // only after the write succeeds.
    std::uint32_t kept = attributeKeptOnRewrite(platform::GetFileAttributesA(path));
    if (CryptResult result = writeAll(path, bytes, encrypting, false); !result.ok())
        return result;
    platform::SetFileAttributesA(path, kept);
    return {};
}

CryptResult EzCryptoApi::EncryptFile(std::string_view path)
{
    return convertInPlace(path, true);
}

CryptResult EzCryptoApi::DecryptFile(std::string_view path)
{
    return convertInPlace(path, false);
}

CryptResult EzCryptoApi::convertToDest(std::string_view source, std::string_view destination, bool encrypting)
{
    BusyMark mark(busy_);
    if (!mark.taken())
        return ignoredCall();
    std::string bytes;
    if (CryptResult result = convert(source, encrypting, bytes); !result.ok())
        return result;
    // No attribute is read or restored here, unlike EncryptToFile.
    return writeAll(destination, bytes, encrypting, true);
}

CryptResult EzCryptoApi::EncryptToDestFile(std::string_view source, std::string_view destination)
{
    return convertToDest(source, destination, true);
}

CryptResult EzCryptoApi::DecryptToDestFile(std::string_view source, std::string_view destination)
{
    return convertToDest(source, destination, false);
}

CryptResult EzCryptoApi::DecryptBytes(std::string& bytes)
{
    BusyMark mark(busy_);
    if (!mark.taken())
        return ignoredCall();
    return convertBytes(bytes, false);
}

CryptResult EzCryptoApi::EncryptToFile(std::string plain, std::string_view destination, const ReadBytes& written,
                                       const EncipheredStart& unchanged)
{
    BusyMark mark(busy_);
    if (!mark.taken())
        return ignoredCall();
    // A plainLength of 0 enciphers the whole text. Otherwise any false from encipherAfter is
    // reported as code 1009, including an earlier cipher text shorter than its kept chunks.
    if (unchanged.plainLength == 0) {
        if (CryptResult result = convertBytes(plain, true); !result.ok())
            return result;
    } else {
        auto key = deriveKey();
        if (!key)
            return failure(CryptDeriveKeyFailed, true);
        if (!encipherAfter(plain, unchanged.cipher, unchanged.plainLength, *key, pump_))
            return failure(CryptEncryptFailed, true);
    }
    std::uint32_t kept = attributeKeptOnRewrite(platform::GetFileAttributesA(destination));
    if (CryptResult result = writeAll(destination, plain, true, true); !result.ok())
        return result;
    platform::SetFileAttributesA(destination, kept);
    if (written)
        written(plain);
    return {};
}

CryptResult EzCryptoApi::DecryptToMemory(std::string_view path, std::string& plain, const ReadBytes& read)
{
    BusyMark mark(busy_);
    if (!mark.taken())
        return ignoredCall();
    std::string bytes;
    CryptResult result = convert(path, false, bytes, read);
    // plain is assigned only on success; after a failure or an ignored call it keeps what it held.
    if (result.ok())
        plain = std::move(bytes);
    return result;
}

std::uint32_t attributeKeptOnRewrite(std::uint32_t attributes)
{
    // For example, hidden and read-only together give hidden alone, because hidden is checked
    // first. Unreadable attributes give normal.
    if (attributes == platform::INVALID_FILE_ATTRIBUTES)
        return platform::FILE_ATTRIBUTE_NORMAL;
    for (std::uint32_t bit : {platform::FILE_ATTRIBUTE_SYSTEM, platform::FILE_ATTRIBUTE_HIDDEN,
                              platform::FILE_ATTRIBUTE_READONLY, platform::FILE_ATTRIBUTE_TEMPORARY})
        if (attributes & bit)
            return bit;
    return platform::FILE_ATTRIBUTE_NORMAL;
}

bool wholeFileFitsInMemory(std::int64_t size)
{
    // For example, with 8 GiB of physical memory the limit is 4 GiB, and a 5 GiB file is refused.
    // When the memory size comes back as 0, only the string's max_size bounds it.
    std::uint64_t limit = std::string().max_size();
    if (std::uint64_t memory = platform::physicalMemoryBytes(); memory != 0)
        limit = std::min<std::uint64_t>(limit, memory / 2);
    return static_cast<std::uint64_t>(size) <= limit;
}

}  // namespace datafiles
