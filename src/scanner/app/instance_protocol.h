#pragma once
// What passes over the running scanner's local socket. A message is one
// frame: a kind byte, the payload's length as four bytes (most significant
// first) and the payload, so that no name can split or join messages. The
// scanner answers each with one frame of its own: Accepted, or Refused with
// the reason as payload. One message per connection.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace instance {

enum class MessageKind : char {
    ScanFolder = 'F',  // payload: the folder, a Windows path in UTF-8
    ShowWindow = 'W',  // no payload: bring the running window forward
};

enum class AnswerKind : char {
    Accepted = 'A',
    Refused = 'R',  // payload: why, in UTF-8
};

// Why the instance's lock, socket or a message could not be had.
struct Failure {
    QString message;
};

constexpr std::size_t kHeaderBytes = 5;
// A Windows path of the longest POSIX path, with room to spare.
constexpr std::uint32_t kMaxMessageBytes = 16 * 1024;
// A reason the scanner gives is a line of text.
constexpr std::uint32_t kMaxReasonBytes = 1024;

QByteArray frame(char kind, const QByteArray& payload);

struct Header {
    char kind = 0;
    std::uint32_t length = 0;
};
// The header at the start of bytes, which holds at least kHeaderBytes.
Header readHeader(const char* bytes);

}  // namespace instance
