// norvane-reg: reads and changes the registry store of the programs from a
// shell, and moves it in and out as REGEDIT4 text.

#include "platform/registry.h"
#include "scanner/shell/settings_store.h"
#include "tools/guarded_main.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

using namespace platform;

// These statuses match the exit statuses in the usage text.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongArguments = 2;

constexpr std::string_view kUsage = R"(Usage: norvane-reg COMMAND [ARGUMENTS]

Reads and changes the registry store of Norvane Anti Malware: the file that
NORVANE_REGISTRY names, by default $XDG_CONFIG_HOME/norvane/registry.sqlite.

Commands:
  export [HIVE\KEY]         write the key and everything below it, or the
                            whole store, to standard output as REGEDIT4 text
  import FILE               apply a REGEDIT4 file; on any error nothing changes
  get HIVE\KEY VALUE        print a value as the programs read it (REG_DWORD
                            as a decimal number)
  set HIVE\KEY VALUE TEXT   set a text value (REG_SZ), creating the key
  delete HIVE\KEY [VALUE]   delete a value, or the key and everything below it

HIVE is HKLM, HKCU, HKU or HKCR, or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,
HKEY_USERS or HKEY_CLASSES_ROOT; key names may be written in any case.
The empty VALUE ("") is the key's default value.

Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong arguments.
)";

// It prints the reason and returns kFailed, so each command can end with return fail(...).
int fail(const std::string& message)
{
    std::cerr << "norvane-reg: " << message << '\n';
    return kFailed;
}

int wrongArguments()
{
    std::cerr << kUsage;
    return kWrongArguments;
}

// The error is printed here, so callers return kFailed without a message of their own.
std::optional<RootedKey> rootedKey(std::string_view text)
{
    auto key = parseRootedKey(text);
    if (!key)
        fail("unknown hive in \"" + std::string(text) + "\" (use HKLM, HKCU, HKU, HKCR or their long names)");
    return key;
}

// Why a value cannot be read, as far as its key tells.
std::string readProblem(const RootedKey& key)
{
    // The key is opened only to tell a missing or unopenable key, named by its error text, from a
    // missing value in a key that opens.
    HKEY handle{};
    std::int32_t rc = RegOpenKeyExA(key.root, key.path, KEY_READ, &handle);
    if (rc != ERROR_SUCCESS)
        return std::string(errorText(rc));
    RegCloseKey(handle);
    return "no such value";
}

int exportCommand(std::span<char*> args)
{
    std::string text;
    std::int32_t rc = ERROR_SUCCESS;
    // Without a key the whole store is exported.
    if (args.empty()) {
        rc = exportRegistry(text);
    } else {
        auto key = rootedKey(args[0]);
        if (!key)
            return kFailed;
        rc = exportRegistry(key->root, key->path, text);
    }
    if (rc != ERROR_SUCCESS)
        return fail(std::string(args.empty() ? "the store" : args[0]) + ": " + std::string(errorText(rc)));
    std::cout << text;
    // The flush is tested, so an output that cannot be written makes the status 1 instead of 0.
    return std::cout.flush() ? kDone : kFailed;
}

int importCommand(const std::string& file)
{
    // The file is read in binary mode, so its bytes, line ends included, reach importRegistry
    // unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return fail("cannot read " + file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto error = importRegistry(text)) {
        // Line 0: the store failed, not the file.
        std::string where = error->line > 0 ? file + ':' + std::to_string(error->line) + ": " : "";
        return fail(where + error->message + " (nothing was imported)");
    }
    return kDone;
}

int getCommand(std::string_view keyText, std::string_view valueName)
{
    auto key = rootedKey(keyText);
    if (!key)
        return kFailed;
    std::string text;
    // The key is opened again only after the read has failed, to find out why.
    if (!shell::RegGetString(key->root, key->path, valueName, text))
        return fail(std::string(keyText) + " \"" + std::string(valueName) + "\": " + readProblem(*key));
    std::cout << text << '\n';
    return kDone;
}

int setCommand(std::string_view keyText, std::string_view valueName, std::string_view text)
{
    auto key = rootedKey(keyText);
    if (!key)
        return kFailed;
    const std::int32_t rc = shell::RegSetStringCode(key->root, key->path, valueName, text);
    if (rc != ERROR_SUCCESS)
        return fail(std::string(keyText) + (rc == ERROR_BADKEY ? " \"" + std::string(valueName) + '"' : "") + ": "
                    + std::string(errorText(rc)));
    return kDone;
}

int deleteCommand(std::string_view keyText, std::optional<std::string_view> valueName)
{
    auto key = rootedKey(keyText);
    if (!key)
        return kFailed;
    std::int32_t rc = ERROR_SUCCESS;
    if (valueName) {
        HKEY handle{};
        // Deleting a value needs a key opened with KEY_SET_VALUE; the handle is closed whatever
        // the delete returns.
        rc = RegOpenKeyExA(key->root, key->path, KEY_SET_VALUE, &handle);
        if (rc == ERROR_SUCCESS) {
            rc = RegDeleteValueA(handle, *valueName);
            RegCloseKey(handle);
        }
    } else if (key->path.find_first_not_of('\\') == std::string::npos) {
        return fail(std::string(keyText) + ": a whole hive cannot be deleted");
    } else {
        rc = RegDeleteTreeA(key->root, key->path);
    }
    if (rc != ERROR_SUCCESS) {
        std::string what = std::string(keyText) + (valueName ? " \"" + std::string(*valueName) + '"' : "");
        return fail(what + ": " + std::string(errorText(rc)));
    }
    return kDone;
}

int run(std::span<char*> args)
{
    if (args.empty())
        return wrongArguments();
    // Each command is taken only with its exact argument count; any other count, or an unknown
    // command, prints the usage and returns 2.
    std::string_view command = args[0];
    auto rest = args.subspan(1);
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return kDone;
    }
    if (command == "export" && rest.size() <= 1)
        return exportCommand(rest);
    if (command == "import" && rest.size() == 1)
        return importCommand(rest[0]);
    if (command == "get" && rest.size() == 2)
        return getCommand(rest[0], rest[1]);
    if (command == "set" && rest.size() == 3)
        return setCommand(rest[0], rest[1], rest[2]);
    if (command == "delete" && (rest.size() == 1 || rest.size() == 2))
        return deleteCommand(rest[0], rest.size() == 2 ? std::optional<std::string_view>(rest[1]) : std::nullopt);
    return wrongArguments();
}

}  // namespace

int main(int argc, char** argv)
{
    // The argc > 0 test keeps the span empty when no program name is passed; run then answers with
    // the usage.
    std::span<char*> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    return tools::runGuarded("norvane-reg", [&] { return run(args); });
}
