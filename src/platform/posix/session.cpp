// The session requests the product makes, and their dry run.

#include "platform/session.h"

#include <fstream>
#include <optional>

namespace platform {

namespace {

// Maps the ExitWindows option number to a request; any other number, such as 4, gives nullopt.
std::optional<SessionRequest> requestOfOption(int option)
{
    switch (option) {
    case 0:
        return SessionRequest::LogOff;
    case 1:
        return SessionRequest::Shutdown;
    case 2:
        return SessionRequest::Restart;
    case 8:
        return SessionRequest::PowerOff;
    default:
        return std::nullopt;
    }
}

}  // namespace

std::string_view requestName(SessionRequest request)
{
    switch (request) {
    case SessionRequest::LogOff:
        return "logoff";
    case SessionRequest::Shutdown:
        return "shutdown";
    case SessionRequest::Restart:
        return "restart";
    case SessionRequest::PowerOff:
        return "poweroff";
    }
    return {};
}

// Appends the request's name and a newline to file_. The result is true only if the stream is
// still good after the flush, so a file that cannot be opened also gives false.
bool DryRunSession::request(SessionRequest request)
{
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    out << requestName(request) << '\n';
    return static_cast<bool>(out.flush());
}

bool clsExitWindows::ExitWindows(int option)
{
    std::optional<SessionRequest> request = requestOfOption(option);
    // An unknown option returns false without reaching the session.
    return request && session_.request(*request);
}

}  // namespace platform
