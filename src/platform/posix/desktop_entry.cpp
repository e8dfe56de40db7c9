// Desktop entries as the desktop reads them, and the programs their Exec
// lines run through common wrappers.

#include "platform/posix/desktop_entry.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// A fixed set of blanks, not dependent on the C locale the way std::isspace is.
bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A wrapper's chain is followed this deep at most: "env env env …" ends.
constexpr int kMaxWrapperDepth = 8;

std::string_view baseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    // The text after the last '/', so "/usr/bin/env" is recognised as "env".
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isAssignment(std::string_view word)
{
    const std::size_t eq = word.find('=');
    if (eq == 0 || eq == std::string_view::npos)
        return false;
    const std::string_view name = word.substr(0, eq);
    // The name must be non-empty, start with no digit and hold only letters, digits or "_":
    // "A_1=x" counts, but "=x" and "1A=x" do not.
    return !std::isdigit(static_cast<unsigned char>(name.front())) && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

bool isShell(std::string_view name)
{
    // Only exact base names count, so a shell like "fish" or "bash5" is recorded but not looked
    // into.
    for (std::string_view shell : {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash"})
        if (name == shell)
            return true;
    return false;
}

// Declared ahead because the wrapper followers and follow call one another recursively.
void follow(const std::vector<std::string>& arguments, std::size_t from, int depth, std::vector<std::string>& programs);

// sh [options] -c TEXT, or sh [options] SCRIPT: what runs is the first
// command of TEXT, or the script.
void followShell(const std::vector<std::string>& arguments, int depth, std::vector<std::string>& programs)
{
    bool command = false;
    std::size_t i = 1;
    for (; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // "--" or "-" ends the options, and the word after it is the operand.
        if (arg == "--" || arg == "-") {
            ++i;
            break;
        }
        // The first word that is not an option cluster (a lone character counts as not one) is the
        // operand.
        if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '+'))
            break;
        if (arg.starts_with("--"))
            continue;  // --login, --norc, …
        // Any cluster holding c, such as "-lc" or "-ec", makes the operand a command text.
        if (arg.find('c') != std::string::npos)
            command = true;
        // "-o pipefail" or "-eo pipefail" skips the option's name as well.
        if (arg.find('o') != std::string::npos || arg.find('O') != std::string::npos)
            ++i;  // -o NAME takes the option's name
    }
    if (i >= arguments.size())
        return;
    if (!command) {
        programs.push_back(arguments[i]);
        return;
    }
    // With stopAtOperator only the first simple command is taken: "exec foo --x; bar" gives exec,
    // foo and --x.
    auto words = shellWords(arguments[i], true);
    if (!words)
        return;
    std::size_t first = 0;
    // Leading assignments and exec are skipped, so "A=1 exec /usr/bin/prog" follows /usr/bin/prog.
    while (first < words->size() && (isAssignment((*words)[first]) || (*words)[first] == "exec"))
        ++first;
    follow(*words, first, depth + 1, programs);
}

// env [options] [NAME=value…] PROGRAM …
void followEnv(const std::vector<std::string>& arguments, int depth, std::vector<std::string>& programs)
{
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--") {
            rest.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        // -S TEXT splits TEXT into the words of the command line.
        std::optional<std::string> split;
        if (arg == "-S" || arg == "--split-string") {
            // -S comes as a separate word, as "--split-string=TEXT" or attached as "-STEXT".
            if (i + 1 < arguments.size())
                split = arguments[++i];
        } else if (arg.starts_with("--split-string=")) {
            split = arg.substr(arg.find('=') + 1);
        } else if (arg.starts_with("-S")) {
            split = arg.substr(2);
        }
        if (split) {
            // rest is still empty here; if the text splits into no words, only the arguments after
            // the -S word are followed.
            if (auto words = shellWords(*split))
                rest = std::move(*words);
            rest.insert(rest.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        if (arg == "-")
            continue;  // the same as -i
        // These options take a value in the next word, which must not be read as the program.
        if (arg == "-u" || arg == "-C" || arg == "--unset" || arg == "--chdir") {
            ++i;  // the option's value
            continue;
        }
        if ((arg.size() > 1 && arg[0] == '-') || isAssignment(arg))
            continue;
        rest.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
        break;
    }
    std::size_t first = 0;
    // Assignments after "--" or inside the split text are skipped too.
    while (first < rest.size() && isAssignment(rest[first]))
        ++first;
    follow(rest, first, depth + 1, programs);
}

// nohup PROGRAM …, setsid [options] PROGRAM …
void followPlain(const std::vector<std::string>& arguments, int depth, std::vector<std::string>& programs)
{
    std::size_t i = 1;
    // Leading option words are skipped up to and including "--": "setsid -f prog" follows prog.
    while (i < arguments.size() && arguments[i].size() > 1 && arguments[i][0] == '-') {
        if (arguments[i++] == "--")
            break;
    }
    follow(arguments, i, depth + 1, programs);
}

void follow(const std::vector<std::string>& arguments, std::size_t from, int depth, std::vector<std::string>& programs)
{
    // Depth runs from 0 to 8, so a chain "env env env …" records at most nine programs.
    if (from >= arguments.size() || depth > kMaxWrapperDepth || arguments[from].empty())
        return;
    // The copy starts at from, so each follower sees the wrapper as argument 0.
    const std::vector<std::string> command(arguments.begin() + static_cast<std::ptrdiff_t>(from), arguments.end());
    // Each program of the chain is recorded, the wrapper before what it runs.
    programs.push_back(command.front());
    const std::string_view name = baseName(command.front());
    if (isShell(name))
        followShell(command, depth, programs);
    else if (name == "env")
        followEnv(command, depth, programs);
    else if (name == "nohup" || name == "setsid")
        followPlain(command, depth, programs);
}

// Quotes a text so that the shell rules give it back as one word.
std::string shellQuoted(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        // Each quote inside becomes '\'' (close, escaped quote, reopen): "it's" comes out as
        // 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace

std::map<std::string, std::string> desktopEntryKeys(std::string_view text)
{
    // Only keys of the [Desktop Entry] group are kept; a later duplicate key replaces the earlier
    // one.
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        while (!line.empty() && isAsciiSpace(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // The group name lies between "[" and the last "]"; a header with no "]" leaves the
            // current group unchanged.
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos)
                inGroup = line.substr(1, close - 1) == "Desktop Entry";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inGroup || eq == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, eq);
        // Blanks before the "=" and at the value's start are removed; the value's trailing blanks
        // stay.
        while (!key.empty() && isAsciiSpace(key.back()))
            key.remove_suffix(1);
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && isAsciiSpace(value.front()))
            value.remove_prefix(1);
        keys.insert_or_assign(std::string(key), std::string(value));
    }
    return keys;
}

std::string desktopEntryString(std::string_view raw)
{
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end stays as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        switch (const char next = raw[++i]) {
        case 's':
            value += ' ';
            break;
        case 'n':
            value += '\n';
            break;
        case 't':
            value += '\t';
            break;
        case 'r':
            value += '\r';
            break;
        case '\\':
            value += '\\';
            break;
        // An unknown escape keeps both the backslash and the character, so "\q" stays "\q".
        default:
            value += '\\';
            value += next;
        }
    }
    return value;
}

bool desktopEntryTrue(std::string_view raw)
{
    // Only "true" or "1" count, after trailing blanks are removed: "True" is false.
    while (!raw.empty() && isAsciiSpace(raw.back()))
        raw.remove_suffix(1);
    return raw == "true" || raw == "1";
}

std::optional<std::vector<std::string>> shellWords(std::string_view text, bool stopAtOperator)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    auto endWord = [&] {
        if (inWord)
            words.push_back(std::move(word));
        word.clear();
        inWord = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A newline separates words, except with stopAtOperator, where it ends the command like
        // ";" or "|".
        if (c == ' ' || c == '\t' || (c == '\n' && !stopAtOperator)) {
            endWord();
        } else if (stopAtOperator && std::string_view(";&|<>()\n").find(c) != std::string_view::npos) {
            endWord();
            break;
        } else if (c == '#' && !inWord) {
            const std::size_t lineEnd = text.find('\n', i);
            if (lineEnd == std::string_view::npos || stopAtOperator)
                break;
            i = lineEnd;
        } else if (c == '\\') {
            if (i + 1 == text.size()) {
                word += c;
                inWord = true;
            } else if (text[i + 1] == '\n') {
                ++i;
            } else {
                word += text[++i];
                inWord = true;
            }
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            word.append(text.substr(i + 1, close - i - 1));
            // inWord is set even for nothing between the quotes, so '' gives an empty word.
            inWord = true;
            i = close;
        } else if (c == '"') {
            inWord = true;
            for (++i;; ++i) {
                if (i >= text.size())
                    return std::nullopt;
                if (text[i] == '"')
                    break;
                if (text[i] == '\\' && i + 1 < text.size()
                    && std::string_view("\"\\$`\n").find(text[i + 1]) != std::string_view::npos) {
                    if (text[++i] != '\n')
                        word += text[i];
                } else {
                    word += text[i];
                }
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();
    // Text of only blanks or comments is treated like a failure.
    if (words.empty())
        return std::nullopt;
    return words;
}

std::optional<std::vector<std::string>> execArguments(std::string_view rawExec, const FieldValues& fields)
{
    // Escapes are undone before field codes, so "\\%c" still expands %c.
    const std::string exec = desktopEntryString(rawExec);
    std::string expanded;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            expanded += exec[i];
            continue;
        }
        switch (exec[++i]) {
        case '%':
            expanded += '%';
            break;
        case 'c':
            expanded += shellQuoted(fields.name);
            break;
        case 'k':
            expanded += shellQuoted(fields.location);
            break;
        case 'i':
            if (!fields.icon.empty())
                expanded += "--icon " + shellQuoted(fields.icon);
            break;
        default:
            break;  // files and URLs (none at login), and the old codes
        }
    }
    // The name and location are single-quoted before the split, so blanks or quotes in them stay
    // one word.
    return shellWords(expanded);
}

std::vector<std::string> programsRun(const std::vector<std::string>& arguments)
{
    std::vector<std::string> programs;
    // ["env", "A=1", "sh", "-c", "exec /opt/x/run --y"] gives env, sh and /opt/x/run.
    follow(arguments, 0, 0, programs);
    return programs;
}

}  // namespace platform
