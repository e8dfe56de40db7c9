#pragma once
// Ending the user's session: log off, shut down, restart, power off.
//
// The programs reach the session through a SessionControl. systemSession()
// gives the real one (systemd-logind over the system bus), and is linked
// only into the programs themselves, never into a test: when the variable
// NORVANE_SESSION_DRY_RUN names a file it gives a DryRunSession instead,
// which appends one line naming each request to that file.

#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

enum class SessionRequest { LogOff, Shutdown, Restart, PowerOff };

// "logoff", "shutdown", "restart", "poweroff": the dry run's lines.
std::string_view requestName(SessionRequest request);

class SessionControl {
public:
    virtual ~SessionControl() = default;
    // Asks for the request; false when it was refused or could not be sent.
    [[nodiscard]] virtual bool request(SessionRequest request) = 0;
};

// Records the requests, one line each, in a file; ends nothing.
class DryRunSession : public SessionControl {
public:
    explicit DryRunSession(std::filesystem::path file) : file_(std::move(file)) {}
    [[nodiscard]] bool request(SessionRequest request) override;

private:
    std::filesystem::path file_;
};

// The session of the running program (defined in the norvane_session
// library, which only the programs link).
std::unique_ptr<SessionControl> systemSession();

// The session calls as the product makes them.
class clsExitWindows {
public:
    explicit clsExitWindows(SessionControl& session) : session_(session) {}
    // 0 log off, 1 shut down, 2 restart, 8 power off, all forced; any other
    // option asks for nothing and gives false.
    bool ExitWindows(int option);

private:
    SessionControl& session_;
};

}  // namespace platform
