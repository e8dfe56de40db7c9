// norvane-sig: the command-line tool of the product's data files.

#include "platform/files.h"
#include "scanner/datafiles/list_store.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: norvane-sig COMMAND ARGUMENTS\n"
    "\n"
    "  encrypt FILE          encipher a list file in place\n"
    "  decrypt FILE          decipher a list file in place\n"
    "  decrypt-to SRC DST    decipher SRC into DST, leaving SRC as it is\n"
    "  pack PLAIN OUT        encipher a plain list into OUT\n"
    "\n"
    "Lists are enciphered with the build's list password (NORVANE_LIST_PASSWORD\n"
    "in the environment overrides it). A failure prints its reason and exits 1;\n"
    "wrong arguments exit 2.\n";

using Arguments = std::span<char* const>;

// Command-line paths are POSIX paths; the store addresses files by their
// Windows form.
std::string windowsPath(const char* argument)
{
    return platform::toWindowsPath(std::filesystem::absolute(argument));
}

int report(const datafiles::CryptResult& result)
{
    if (result.ok())
        return 0;
    std::cerr << "norvane-sig: " << result.text << " (" << result.code << ")\n";
    return kExitFailure;
}

int encrypt(Arguments args)
{
    return report(datafiles::makeListStore().EncryptFile(windowsPath(args[0])));
}

int decrypt(Arguments args)
{
    return report(datafiles::makeListStore().DecryptFile(windowsPath(args[0])));
}

int decryptTo(Arguments args)
{
    return report(datafiles::makeListStore().DecryptToDestFile(windowsPath(args[0]), windowsPath(args[1])));
}

int pack(Arguments args)
{
    return report(datafiles::makeListStore().EncryptToDestFile(windowsPath(args[0]), windowsPath(args[1])));
}

struct Command {
    std::string_view name;
    std::size_t minArguments;
    std::size_t maxArguments;
    std::function<int(Arguments)> run;
};

const Command kCommands[] = {
    {"encrypt", 1, 1, encrypt},
    {"decrypt", 1, 1, decrypt},
    {"decrypt-to", 2, 2, decryptTo},
    {"pack", 2, 2, pack},
};

}  // namespace

int main(int argc, char** argv)
{
    Arguments args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (!args.empty() && (std::string_view(args[0]) == "--help" || std::string_view(args[0]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (!args.empty()) {
        for (const Command& command : kCommands) {
            std::size_t count = args.size() - 1;
            if (command.name == args[0] && count >= command.minArguments && count <= command.maxArguments)
                return command.run(args.subspan(1));
        }
    }
    std::cerr << kUsage;
    return kExitUsage;
}
