#pragma once
// The sending end of the running scanner's local socket, for a later start
// and for norvaneserv.exe. Nothing is sent before the peer is known to run
// as this same user: a socket bound by anyone else gets nothing.

#include "scanner/app/instance_protocol.h"

#include <string>

namespace instance {

enum class Delivery {
    Delivered,     // the scanner took it
    NoAnswer,      // nobody listens, or the scanner did not answer in time
    Refused,       // the scanner answered that it cannot take it; reason says why
    ForeignOwner,  // the socket is another user's; nothing was sent
};

struct SendOutcome {
    Delivery delivery = Delivery::NoAnswer;
    QString reason;
};

// Sends one message and waits for the answer, up to timeoutMs in all.
[[nodiscard]] SendOutcome sendMessage(const std::string& socketPath, MessageKind kind, const QByteArray& payload,
                                      int timeoutMs);

// True when a scanner of this user listens at socketPath.
[[nodiscard]] bool answers(const std::string& socketPath, int timeoutMs);

}  // namespace instance
