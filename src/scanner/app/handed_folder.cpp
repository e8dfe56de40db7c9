/*
 * Checks a folder name handed over on the socket in a fixed order, so each refusal names the first
 * thing wrong: not UTF-8, empty, a name the scan would change, then a name without a drive.
 */
#include "scanner/app/handed_folder.h"

#include "platform/text.h"

#include <QStringDecoder>

namespace instance {

std::optional<Failure> refuseHandedFolder(const QByteArray& folder)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(folder);
    if (decoder.hasError())
        return Failure{"the folder name is not UTF-8 text"};
    if (folder.isEmpty())
        return Failure{"no folder was given"};
    const std::string_view bytes(folder.constData(), static_cast<std::size_t>(folder.size()));
    if (platform::trimSpaces(bytes) != bytes || folder.contains('"'))
        return Failure{
            QString("the scanner cannot take the folder %1: it drops spaces at the ends and double quotes").arg(text)};
    // Only the second byte is checked. For example, "C:\data" passes, and "C:" passes too.
    if (folder.size() < 2 || folder[1] != ':')
        return Failure{QString("the folder %1 is not a path with a drive").arg(text)};
    return std::nullopt;
}

}  // namespace instance
