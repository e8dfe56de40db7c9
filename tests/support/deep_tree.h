#pragma once
// A chain of nested folders whose full path passes the system's path
// length limit, with one file in each. std::filesystem cannot reach that
// deep, so the chain is made and removed by folder descriptor.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class DeepTree {
public:
    // depth folders of nameLength characters under root; the folder at
    // each level holds a file "tNN" + extension with content.
    DeepTree(std::filesystem::path root, int depth, std::size_t nameLength, std::string_view extension,
             std::string_view content);
    ~DeepTree();
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    // The POSIX paths of the folder at a level (1 is the top one) and of its file.
    std::filesystem::path folder(int level) const;
    std::filesystem::path file(int level) const;

private:
    std::string folderName(int level) const;
    std::string fileName(int level) const;

    std::filesystem::path root_;
    int depth_;
    std::size_t nameLength_;
    std::string extension_;
};

}  // namespace testing_support
