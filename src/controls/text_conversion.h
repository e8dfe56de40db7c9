#pragma once
// How the windows turn the product's byte texts (file names, registry and
// language texts) into Qt's strings and back. Both directions take the
// bytes as UTF-8: a byte that is not part of a UTF-8 sequence (a file name
// written under another encoding) becomes U+FFFD, so such a text does not
// come back as the bytes it was. The programs' start-up, the single-instance
// socket and LiveUpdate's sockets convert with Qt's own UTF-8 and locale
// calls instead.

#include <QString>

#include <string>
#include <string_view>

namespace controls {

QString toQString(std::string_view bytes);
std::string toBytes(const QString& text);

}  // namespace controls
