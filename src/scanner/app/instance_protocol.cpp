/*
 * Builds and parses the five-byte header: a kind byte, then the payload length, most significant
 * byte first. For example, kind 'F' with a 300-byte payload gives the bytes 'F', 0, 0, 1, 44.
 */
#include "scanner/app/instance_protocol.h"

namespace instance {

QByteArray frame(char kind, const QByteArray& payload)
{
    const auto length = static_cast<std::uint32_t>(payload.size());
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(kHeaderBytes) + payload.size());
    bytes.append(kind);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((length >> shift) & 0xff));
    bytes.append(payload);
    return bytes;
}

Header readHeader(const char* bytes)
{
    Header header;
    header.kind = bytes[0];
    for (std::size_t i = 1; i < kHeaderBytes; ++i)
        header.length = (header.length << 8) | static_cast<unsigned char>(bytes[i]);
    return header;
}

}  // namespace instance
