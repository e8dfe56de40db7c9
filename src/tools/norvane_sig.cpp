// norvane-sig: the command-line tool of the product's data files.

#include "platform/files.h"
#include "scanner/datafiles/list_store.h"
#include "scanner/engine/file_identity.h"
#include "tools/guarded_main.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace {

// A command that ran but failed exits 1; wrong arguments exit 2, and report also maps
// CryptTooLarge to 2 so a file too large to hold matches the usage text.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Printed to standard output for --help or -h, and to standard error with exit 2 whenever no
// command matches the name and argument count.
constexpr const char* kUsage = "usage: norvane-sig [--raw] COMMAND ARGUMENTS\n"
                               "\n"
                               "  md5 FILE...           the digest of each file as the scanner computes it\n"
                               "  version-info FILE     the ten version properties and the three lookup fields\n"
                               "  encrypt FILE          encipher a list file in place\n"
                               "  decrypt FILE          decipher a list file in place\n"
                               "  decrypt-to SRC DST    decipher SRC into DST, leaving SRC as it is\n"
                               "  pack PLAIN OUT        encipher a plain list into OUT\n"
                               "\n"
                               "Lists are enciphered with the build's list password (NORVANE_LIST_PASSWORD\n"
                               "in the environment overrides it). A list is any text in which digests\n"
                               "occur; deciphering refuses a result that is no text (control bytes other\n"
                               "than tab and line breaks, or bytes that are neither UTF-8 nor Windows-1252)\n"
                               "as a wrong password or a damaged list; --raw deciphers any content.\n"
                               "\n"
                               "A failure prints its reason and exits 1; wrong arguments, and a file too\n"
                               "large to be held in memory, exit 2.\n";

using Arguments = std::span<char* const>;

// Command-line paths are POSIX paths; the store addresses files by their
// Windows form.
std::string windowsPath(const char* argument)
{
    // A relative argument is first made absolute against the current directory, so "lists/a.dat"
    // and "/home/x/lists/a.dat" reach the store as the same Windows path.
    return platform::toWindowsPath(std::filesystem::absolute(argument));
}

// Deciphered content other than a list is refused unless --raw is given.
bool rawContent = false;

// Each command gets a fresh store; when --raw was given the plain-content check is set from two
// empty values, which the usage describes as deciphering any content.
datafiles::EzCryptoApi listStore()
{
    datafiles::EzCryptoApi store = datafiles::makeListStore();
    // rawContent is read here, when the store is made, so run must set it before dispatching to a
    // command.
    if (rawContent)
        store.setPlainCheck({}, {});
    return store;
}

// A failure names the file it concerns: the source, or the destination.
int report(const datafiles::CryptResult& result, Arguments args)
{
    // A destination failure names the second argument when there is one; the one-file commands
    // always name args[0]. Example: "decrypt-to a b" failing with destination set prints "b".
    if (result.ok())
        return 0;
    const char* file = result.destination && args.size() > 1 ? args[1] : args[0];
    std::cerr << "norvane-sig: " << file << ": " << result.text << " (" << result.code << ")\n";
    return result.code == datafiles::CryptTooLarge ? kExitUsage : kExitFailure;
}

// The block size every caller of the scanner hashes with.
constexpr std::size_t kHashBlockSize = 1024;

int md5(Arguments args)
{
    // Every file is hashed even after one fails; the exit code becomes 1 if any file could not be
    // read, and stays 0 otherwise.
    int exitCode = 0;
    for (const char* file : args) {
        std::string digest = engine::GetFileMD5HashCode(windowsPath(file), kHashBlockSize);
        // An empty digest is taken to mean the file could not be read.
        if (digest.empty()) {
            std::cerr << "norvane-sig: cannot read " << file << "\n";
            exitCode = kExitFailure;
        } else {
            // Digest, two spaces, then the name as typed: one line per readable file.
            std::cout << digest << "  " << file << "\n";
        }
    }
    return exitCode;
}

int versionInfo(Arguments args)
{
    // An unreadable file is reported and stops the command before any field is printed.
    if (!platform::ReadOnlyFile(windowsPath(args[0])).isOpen()) {
        std::cerr << "norvane-sig: cannot read " << args[0] << "\n";
        return kExitFailure;
    }
    engine::FileVersionInfo record;
    engine::VersionFields fields = engine::versionfields(record, windowsPath(args[0]));
    // The pairs hold references to record and fields, which both outlive the printing loop; ten
    // record properties come first, then the three lookup fields, each printed as name=value.
    std::pair<const char*, const std::string&> lines[] = {
        {"CompanyName", record.CompanyName},
        {"FileDescription", record.FileDescription},
        {"FileVersion", record.FileVersion},
        {"InternalName", record.InternalName},
        {"OriginalFilename", record.OriginalFilename},
        {"LegalCopyright", record.LegalCopyright},
        {"ProductVersion", record.ProductVersion},
        {"ProductName", record.ProductName},
        {"Comments", record.Comments},
        {"BuildID", record.BuildID},
        {"company", fields.company},
        {"product", fields.product},
        {"version", fields.version},
    };
    for (const auto& [name, value] : lines)
        std::cout << name << "=" << value << "\n";
    return 0;
}

int encrypt(Arguments args)
{
    // The span passed to report still holds the arguments as typed, so a failure names the user's
    // path, not its Windows form.
    return report(listStore().EncryptFile(windowsPath(args[0])), args);
}

int decrypt(Arguments args)
{
    return report(listStore().DecryptFile(windowsPath(args[0])), args);
}

int decryptTo(Arguments args)
{
    return report(listStore().DecryptToDestFile(windowsPath(args[0]), windowsPath(args[1])), args);
}

int pack(Arguments args)
{
    return report(listStore().EncryptToDestFile(windowsPath(args[0]), windowsPath(args[1])), args);
}

// minArguments and maxArguments bound the count of arguments after the command name.
struct Command {
    std::string_view name;
    std::size_t minArguments;
    std::size_t maxArguments;
    std::function<int(Arguments)> run;
};

// The largest std::size_t, so any argument count passes the upper bound.
constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// Names are distinct, so the first entry whose name and count match is the only one that can.
const Command kCommands[] = {
    {"md5", 1, kAny, md5},      {"version-info", 1, 1, versionInfo}, {"encrypt", 1, 1, encrypt},
    {"decrypt", 1, 1, decrypt}, {"decrypt-to", 2, 2, decryptTo},     {"pack", 2, 2, pack},
};

// --help and -h count only as the first argument, and --raw only before the command. Example:
// "--raw decrypt-to a b" sets rawContent, leaves ["decrypt-to", "a", "b"], finds count 2 within 2
// to 2, and passes ["a", "b"] to decryptTo.
int run(Arguments args)
{
    if (!args.empty() && (std::string_view(args[0]) == "--help" || std::string_view(args[0]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (!args.empty() && std::string_view(args[0]) == "--raw") {
        rawContent = true;
        args = args.subspan(1);
    }
    if (!args.empty()) {
        for (const Command& command : kCommands) {
            // args is not empty here, so subtracting the command name cannot wrap around.
            std::size_t count = args.size() - 1;
            if (command.name == args[0] && count >= command.minArguments && count <= command.maxArguments)
                return command.run(args.subspan(1));
        }
    }
    // Reached for an empty command line, an unknown name, or a known name with too few or too many
    // arguments.
    std::cerr << kUsage;
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    // argc can be 0, in which case the span is empty instead of starting past argv's end.
    Arguments args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    return tools::runGuarded("norvane-sig", [&] { return run(args); });
}
