/*
 * Converts between UTF-8 byte strings and QString, passing explicit lengths so that embedded null
 * bytes are kept in both directions.
 */
#include "controls/text_conversion.h"

namespace controls {

QString toQString(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toBytes(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace controls
