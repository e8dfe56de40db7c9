/*
 * TempFolder creates a uniquely named folder under the system temporary directory and removes it
 * with its contents when destroyed. DriveC replaces the process-wide drive table with one mapping
 * C: and Z:, and on destruction restores a copy of the table it replaced.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "norvane-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // Read-only files and folders must not keep the folder alive.
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // Errors go into ec, so the destructor never throws.
    fs::remove_all(path_, ec);
}

fs::path TempFolder::write(std::string_view relative, std::string_view content) const
{
    fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    // An existing file is truncated.
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
}

// Copies the current table before replacing it.
DriveC::DriveC(const fs::path& root) : previous_(*platform::drives())
{
    platform::DriveTable table;
    table.set('C', root);
    table.set('Z', "/");
    platform::setDrives(std::move(table));
}

DriveC::~DriveC()
{
    platform::setDrives(previous_);
}

}  // namespace testing_support
