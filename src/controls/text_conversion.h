#pragma once
// The one place where the product's byte texts (file names, registry and
// language texts, UTF-8 on this system) meet Qt's strings.

#include <QString>

#include <string>
#include <string_view>

namespace controls {

QString toQString(std::string_view bytes);
std::string toBytes(const QString& text);

}  // namespace controls
