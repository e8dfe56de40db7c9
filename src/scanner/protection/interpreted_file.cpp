#include "scanner/protection/interpreted_file.h"

#include "platform/files.h"
#include "platform/program_files.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace protection {

namespace {

// Components followed when a Windows path is matched without regard to case.
constexpr std::size_t kMaxComponents = 256;

bool startsWithWord(std::string_view name, std::string_view word)
{
    return name == word || (name.starts_with(word) && name.size() > word.size() && name[word.size()] == '.');
}

bool isWineLoaderName(std::string_view name)
{
    return name == "wine" || name == "wine64" || name == "wine-preloader" || name == "wine64-preloader";
}

std::string_view fileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The first word that is not an option. Options listed in `withValue` take
// the next word as their value.
std::optional<std::string> firstOperand(const std::vector<std::string>& arguments,
                                        std::initializer_list<std::string_view> withValue)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--")
            return i + 1 < arguments.size() ? std::optional(arguments[i + 1]) : std::nullopt;
        if (word.empty() || (word[0] != '-' && word[0] != '+') || word == "-")
            return word == "-" || word.empty() ? std::nullopt : std::optional(word);
        if (std::find(withValue.begin(), withValue.end(), word) != withValue.end())
            ++i;
    }
    return std::nullopt;
}

std::optional<std::string> shellScript(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // A short option cluster with "c" runs the command that follows.
        if (word.size() > 1 && word[0] == '-' && word[1] != '-' && word.find('c') != std::string::npos)
            return std::nullopt;
    }
    return firstOperand(arguments, {"-o", "+o", "-O", "+O", "--rcfile", "--init-file"});
}

std::optional<std::string> pythonScript(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        if (word.empty() || word[0] != '-' || word == "--")
            break;
        // -c runs a command, -m a module: no file of its own.
        if (word.size() > 1 && word[1] != '-' && word.find_first_of("cm") != std::string_view::npos)
            return std::nullopt;
        if (word == "-W" || word == "-X" || word == "--check-hash-based-pycs")
            ++i;
    }
    return firstOperand(arguments, {"-W", "-X", "--check-hash-based-pycs"});
}

std::optional<std::string> perlScript(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        if (word.size() < 2 || word[0] != '-' || word == "--")
            break;
        // A cluster of switches; some take the rest of the word as their value.
        for (std::size_t at = 1; at < word.size(); ++at) {
            const char letter = word[at];
            if (letter == 'e' || letter == 'E')
                return std::nullopt;
            if (std::string_view("MmIxilC0dDV").find(letter) != std::string_view::npos)
                break;
        }
    }
    return firstOperand(arguments, {});
}

std::optional<std::string> wineProgram(const std::vector<std::string>& arguments)
{
    // The loader is started as "wine program.exe"; once the program runs,
    // Wine puts its Windows path first.
    for (const std::string& word : arguments) {
        if (!word.empty() && word[0] != '-' && !isWineLoaderName(fileNameOf(word)))
            return word;
    }
    return std::nullopt;
}

// A path below `base`, each component matched exactly or else without
// regard to case, as Windows matches names.
std::string resolveIgnoringCase(fs::path base, std::string_view relative)
{
    std::size_t components = 0;
    while (!relative.empty() && components++ < kMaxComponents) {
        const std::size_t end = std::min(relative.find('/'), relative.size());
        const std::string name(relative.substr(0, end));
        relative.remove_prefix(std::min(end + 1, relative.size()));
        if (name.empty() || name == ".")
            continue;
        std::error_code error;
        if (name == ".." || fs::exists(base / name, error)) {
            base /= name;
            continue;
        }
        fs::path found = base / name;
        for (fs::directory_iterator it(base, error), done; !error && it != done; it.increment(error)) {
            if (platform::equalsIgnoringCase(it->path().filename().native(), name)) {
                found = it->path();
                break;
            }
        }
        base = std::move(found);
    }
    return base.native();
}

std::string winePrefixOf(platform::ProcessId id)
{
    if (std::optional<std::string> prefix = platform::processEnvironmentValue(id, "WINEPREFIX");
        prefix && !prefix->empty())
        return *prefix;
    std::optional<std::string> home = platform::processEnvironmentValue(id, "HOME");
    if (!home || home->empty()) {
        const char* own = std::getenv("HOME");
        home = own ? own : "";
    }
    return *home + "/.wine";
}

// The POSIX path a Wine program's name leads to: "C:\x\y.exe" through the
// prefix's dosdevices, "x\y.exe" and POSIX paths as they are.
std::string winePath(platform::ProcessId id, std::string word)
{
    const bool drive = word.size() >= 3 && std::isalpha(static_cast<unsigned char>(word[0])) && word[1] == ':'
        && (word[2] == '\\' || word[2] == '/');
    std::replace(word.begin(), word.end(), '\\', '/');
    if (!drive)
        return word;
    const std::string device = platform::lowerCase(word.substr(0, 2));
    return resolveIgnoringCase(fs::path(winePrefixOf(id)) / "dosdevices" / device, word.substr(3));
}

}  // namespace

Interpreter interpreterNamed(std::string_view name)
{
    if (name.starts_with("ld-linux") || name.starts_with("ld64.so") || name.starts_with("ld.so"))
        return Interpreter::Loader;
    for (std::string_view shell : {"sh", "bash", "dash", "zsh", "ksh", "mksh"}) {
        if (name == shell)
            return Interpreter::Shell;
    }
    if (startsWithWord(name, "python3") || name == "python")
        return Interpreter::Python;
    if (startsWithWord(name, "perl") || (name.starts_with("perl5") && name.size() > 5))
        return Interpreter::Perl;
    if (isWineLoaderName(name))
        return Interpreter::Wine;
    return Interpreter::None;
}

std::optional<std::string> interpretedArgument(Interpreter interpreter, const std::vector<std::string>& arguments)
{
    switch (interpreter) {
    case Interpreter::None:
        return std::nullopt;
    case Interpreter::Loader:
        return firstOperand(arguments,
                            {"--library-path", "--inhibit-rpath", "--preload", "--audit", "--argv0",
                             "--glibc-hwcaps-prepend", "--glibc-hwcaps-mask"});
    case Interpreter::Shell:
        return shellScript(arguments);
    case Interpreter::Python:
        return pythonScript(arguments);
    case Interpreter::Perl:
        return perlScript(arguments);
    case Interpreter::Wine:
        return wineProgram(arguments);
    }
    return std::nullopt;
}

std::optional<InterpretedFile> interpretedFile(platform::ProcessId id, Interpreter interpreter)
{
    if (interpreter == Interpreter::None)
        return std::nullopt;
    std::optional<std::string> word = interpretedArgument(interpreter, platform::processArguments(id));
    if (!word)
        return std::nullopt;
    const std::string path = interpreter == Interpreter::Wine ? winePath(id, *word) : *word;
    InterpretedFile file;
    file.reachPath = platform::pathSeenByProcess(id, path);
    file.name = std::string(fileNameOf(path));
    if (path.starts_with('/')) {
        // Its folder as the user knows it: a Wine path comes through the
        // prefix's dosdevices links. The file itself stays the name given,
        // so that what acts on it acts on that name, never on a link's target.
        std::error_code error;
        const fs::path named(path);
        const fs::path folder = fs::weakly_canonical(named.parent_path(), error);
        file.shownPath = platform::toWindowsPath(error ? named : folder / named.filename());
    } else {
        std::error_code error;
        const fs::path folder = fs::read_symlink(platform::procRoot() / std::to_string(id) / "cwd", error);
        file.shownPath = error ? path : platform::toWindowsPath((folder / path).lexically_normal());
    }
    return file;
}

}  // namespace protection
