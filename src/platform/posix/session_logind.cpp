// The real session: systemd-logind on the system bus.
//
// Log off ends the caller's login session (Session.Terminate on the session
// that holds this process, else the caller's "auto" session). Shut down and
// power off both ask PowerOff, restart asks Reboot; "forced" becomes
// interactive = false: logind asks the user nothing, and either acts or
// refuses. NORVANE_SESSION_DRY_RUN turns all of it into a DryRunSession.

#include "platform/session.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <cstdlib>

#include <unistd.h>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

class LogindSession : public SessionControl {
public:
    [[nodiscard]] bool request(SessionRequest request) override
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return false;
        QDBusInterface manager(kService, kManagerPath, kManager, bus);
        switch (request) {
        case SessionRequest::LogOff:
            return terminateOwnSession(bus, manager);
        case SessionRequest::Shutdown:
        case SessionRequest::PowerOff:
            return manager.call(QStringLiteral("PowerOff"), false).type() == QDBusMessage::ReplyMessage;
        case SessionRequest::Restart:
            return manager.call(QStringLiteral("Reboot"), false).type() == QDBusMessage::ReplyMessage;
        }
        return false;
    }

private:
    static bool terminateOwnSession(QDBusConnection& bus, QDBusInterface& manager)
    {
        QDBusReply<QDBusObjectPath> session =
            manager.call(QStringLiteral("GetSessionByPID"), static_cast<quint32>(::getpid()));
        if (!session.isValid())
            session = manager.call(QStringLiteral("GetSession"), QStringLiteral("auto"));
        if (!session.isValid())
            return false;
        QDBusInterface own(kService, session.value().path(), kSession, bus);
        return own.call(QStringLiteral("Terminate")).type() == QDBusMessage::ReplyMessage;
    }
};

}  // namespace

std::unique_ptr<SessionControl> systemSession()
{
    if (const char* dryRun = std::getenv("NORVANE_SESSION_DRY_RUN"); dryRun && *dryRun)
        return std::make_unique<DryRunSession>(dryRun);
    return std::make_unique<LogindSession>();
}

}  // namespace platform
