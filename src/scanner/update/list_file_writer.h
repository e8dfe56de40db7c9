#pragma once
// Writing an updated list file enciphered as its pieces come: the list's
// text so far goes to a new file beside "data.sig" or "data2.sig" first,
// each piece is enciphered and written when it arrives, and the new file
// takes the old one's place whole (a rename) only when the update commits.
// Nothing of a piece is kept here once it is written, and a crash or a full
// disk leaves the old file, never one cut short.
//
// The chunks come out exactly as enciphering the whole text at once gives
// them (see chunked_cipher.h): the first chunk is held back until a byte
// beyond it shows that the text is longer than one chunk.

#include "platform/crypto.h"
#include "platform/files.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace update {

class ListFileWriter {
public:
    // file: the Windows path of the list file.
    explicit ListFileWriter(std::string file);

    // Starts the new file with text, the list as it was read. While the file
    // still holds current, the enciphered bytes text was read from, their
    // whole chunks are copied and only the rest of text is enciphered.
    [[nodiscard]] bool begin(std::string_view text, const std::optional<platform::Sha256Digest>& current);
    [[nodiscard]] bool append(std::string_view plain);
    // Enciphers the rest and puts the new file on the disk, beside the old.
    [[nodiscard]] bool finish();
    // The new file takes the old one's place, with its DOS attribute.
    [[nodiscard]] bool commit();

    const std::string& file() const { return file_; }
    // Why the last step failed: "C:\app\data.sig could not be written: ...".
    const std::string& failure() const { return failure_; }
    // The digest of the enciphered bytes, once finished; none when it
    // could not be taken.
    const std::optional<platform::Sha256Digest>& digest() const { return digest_; }

private:
    // Copies the whole chunks of the file while it still holds current;
    // false when it does not (nothing is copied) or a step failed (failure
    // set).
    bool copyUnchangedChunks(std::size_t chunks, const platform::Sha256Digest& current);
    bool encipherWholeChunks();
    bool writeCipher(std::string_view bytes);
    bool fail(std::string reason);

    std::string file_;
    std::optional<platform::TripleDes112Key> key_;
    std::optional<platform::FileReplacement> replacement_;
    platform::Sha256 written_;
    std::string pending_;              // plain text not yet enciphered
    std::size_t chunksWritten_ = 0;    // whole chunks already enciphered
    std::uint32_t keptAttribute_ = 0;  // the DOS attribute the file gets back
    std::optional<platform::Sha256Digest> digest_;
    std::string failure_;
};

}  // namespace update
