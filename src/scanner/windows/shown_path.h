#pragma once
// Paths as people know them. The scanner reasons in Windows paths, often
// lower-cased ("c:\tmp\me\sub dir\eicar.com"), and its files store them so;
// a window shows the POSIX path with the real case of every part that
// still exists ("/tmp/me/Sub Dir/EICAR.COM"). Parts that no longer exist
// keep the case they were stored with. Every page shows paths through here.

#include <QString>

#include <string_view>

namespace shown {

// A Windows path as the window shows it; a text that is no Windows path on
// a known drive (no drive letter, an unknown letter) is shown unchanged.
QString path(std::string_view windowsPath);
// A file name of a row beside its shown path: the path's last part when it
// is the same name but for case (the real case), else the name as stored.
QString name(std::string_view fileName, const QString& shownPath);

}  // namespace shown
