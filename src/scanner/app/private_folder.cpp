/*
 * Chooses the folder for the lock and socket, and checks it with lstat so that a link is judged as
 * a link rather than by its target. makePrivateFolder creates the folder with mode 0700 and then
 * runs the same checks, so a folder that already existed must pass them too.
 */
#include "scanner/app/private_folder.h"

#include "platform/files.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace instance {

namespace {

Failure failure(const std::string& path, const QString& why)
{
    return {QString("the folder %1 %2").arg(QString::fromStdString(path), why)};
}

}  // namespace

std::optional<std::string> privateFolderPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored, since its meaning would depend on the current folder.
    if (runtime && runtime[0] == '/')
        return runtime;
    // Without a runtime folder (su, sudo, cron, some remote sessions) the
    // folder is under the user's home, where no one else may make it.
    if (auto cache = platform::userCacheFolderPath())
        return cache->string();
    return std::nullopt;
}

std::optional<Failure> checkPrivateFolder(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return failure(path, QString("cannot be used: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISLNK(status.st_mode))
        return failure(path, "is a link");
    if (!S_ISDIR(status.st_mode))
        return failure(path, "is not a folder");
    if (status.st_uid != ::geteuid())
        return failure(path, QString("belongs to user %1, not to user %2").arg(status.st_uid).arg(::geteuid()));
    // Any group or other permission bit refuses the folder. For example, mode 0755 is refused and
    // reported as 0755, while 0700 passes.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return failure(path, QString("is open to other users (mode %1)").arg(status.st_mode & 07777, 4, 8, QChar('0')));
    return std::nullopt;
}

std::optional<Failure> makePrivateFolder(const std::string& path)
{
    // EEXIST is accepted here; the check that follows decides whether the existing entry can be
    // used.
    if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return failure(path, QString("cannot be made: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return checkPrivateFolder(path);
}

}  // namespace instance
