// REGEDIT4 text: the form in which users and test fixtures see the store.

#include "platform/registry.h"

#include "platform/posix/registry_session.h"
#include "platform/text.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace platform {

using registry_store::Hive;
using registry_store::KeyId;
using registry_store::KeyRef;
using registry_store::Session;
using registry_store::Store;

namespace {

// The first line import accepts that is neither blank nor a comment, and the line every export
// starts with.
constexpr std::string_view kHeader = "REGEDIT4";
// Hex data is wrapped like the Windows editor wraps it.
constexpr std::size_t kWrapColumn = 76;

// ---- export ----

std::string_view hiveRootName(Hive hive)
{
    // Hive::LocalMachine, and any value outside the three cases, falls through to
    // HKEY_LOCAL_MACHINE after the switch.
    switch (hive) {
    case Hive::CurrentUser:
        return hiveName(HKEY_CURRENT_USER);
    case Hive::Users:
        return hiveName(HKEY_USERS);
    case Hive::LocalMachine:
        break;
    }
    return hiveName(HKEY_LOCAL_MACHINE);
}

// Escapes only backslash and double quote, the two escapes readQuoted accepts: the text a"b
// becomes "a\"b".
std::string quotedText(std::string_view text)
{
    std::string result = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            result += '\\';
        result += c;
    }
    return result + '"';
}

// Text that a quoted string can carry: no zero but an optional final one,
// and no line break.
bool isPlainText(std::string_view data)
{
    // One final NUL is the REG_SZ terminator and is allowed: "ab\0" is plain, but "a\0b" is not
    // and is written as hex.
    if (!data.empty() && data.back() == '\0')
        data.remove_suffix(1);
    // The view is built with length 3 so that the NUL is part of the searched set.
    return data.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

// Writes two-digit bytes separated by commas. Once the line passes kWrapColumn after a comma, it
// is flushed with a final backslash and the next line starts with two blanks, which import trims.
// The last line is always written, even for empty data.
void appendHex(std::string& line, std::string_view data, std::string& out)
{
    for (std::size_t i = 0; i < data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
        line += byte;
        if (i + 1 == data.size())
            break;
        line += ',';
        if (line.size() > kWrapColumn) {
            out += line + "\\\n";
            line = "  ";
        }
    }
    out += line + '\n';
}

void appendValue(const registry_store::StoredValue& value, std::string& out)
{
    // The unnamed default value is written as "@", the form parseValue reads back.
    std::string line = value.name.empty() ? std::string("@") : quotedText(value.name);
    line += '=';
    std::string_view data = value.data;
    // A REG_SZ that fails isPlainText is written as hex with its type, so import restores the same
    // bytes.
    if (value.type == REG_SZ && isPlainText(data)) {
        if (!data.empty() && data.back() == '\0')
            data.remove_suffix(1);
        out += line + quotedText(data) + '\n';
    } else if (value.type == REG_DWORD && data.size() == 4) {
        std::uint32_t number = 0;
        // The bytes are read little-endian: stored bytes 78 56 34 12 are written as
        // dword:12345678. A REG_DWORD of any other length goes to hex.
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        out += line + text + '\n';
    } else {
        char prefix[24];
        // REG_BINARY gets a bare "hex:". Any other type is written in hex, so type 7 gives
        // "hex(7):", which parseHex reads back.
        if (value.type == REG_BINARY)
            std::snprintf(prefix, sizeof prefix, "hex:");
        else
            std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        appendHex(line += prefix, data, out);
    }
}

// A key below its hive at depth; a name that import would refuse (written
// into the store by another program) fails the whole export rather than
// write text that cannot be restored.
std::int32_t appendTree(Store& store, KeyId key, const std::string& name, std::size_t depth, std::string& out)
{
    // Writes the key line, then its values, then a blank line, then each child depth-first under
    // its full backslash path.
    out += '[' + name + "]\n";
    for (const auto& value : store.values(key)) {
        if (!registry_store::isAllowedValueName(value.name))
            return ERROR_BADKEY;
        appendValue(value, out);
    }
    out += '\n';
    for (const auto& child : store.children(key)) {
        // The depth is counted from the hive root, so a tree deeper than kMaxKeyDepth fails
        // instead of writing keys that import would refuse.
        if (!registry_store::isAllowedKeyName(child.name) || depth + 1 > registry_store::kMaxKeyDepth)
            return ERROR_BADKEY;
        // The first nonzero code stops the walk; exporting then discards the partial text.
        if (std::int32_t rc = appendTree(store, child.id, name + '\\' + child.name, depth + 1, out))
            return rc;
    }
    return ERROR_SUCCESS;
}

// Runs body inside a read transaction. text is replaced only after body returns ERROR_SUCCESS and
// the commit succeeds, so on an error code or an exception the caller's text is left as it was.
// Exceptions become codes through errorCodeOf.
template <typename Body>
std::int32_t exporting(std::string& text, Body&& body)
{
    try {
        Session session;
        Store::Transaction transaction(session.store(), Store::Transaction::Read);
        std::string out = std::string(kHeader) + "\n\n";
        if (std::int32_t rc = body(session, out))
            return rc;
        transaction.commit();
        text = std::move(out);
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        return registry_store::errorCodeOf(e);
    }
}

// ---- import ----

struct ImportStep {
    // One line's effect on the store. All steps are parsed first and then applied in order.
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind;
    // The line reported in a RegistryImportError when this step fails.
    int line;
    RootedKey key;
    std::string name;
    // Key steps keep REG_NONE; parseValue sets the type for value steps.
    std::uint32_t type = REG_NONE;
    std::string data;
};

struct ParseError {
    int line;
    std::string message;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view line)
{
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return trimBlanks(line);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Parser {
public:
    explicit Parser(std::string_view text)
    {
        // Skips a UTF-8 byte order mark before the header.
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        while (!text.empty()) {
            // Splits on LF only; a CR before it is removed later by trimmed. A final newline adds
            // no empty line.
            std::size_t end = text.find('\n');
            lines_.push_back(text.substr(0, end));
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        }
    }

    std::vector<ImportStep> parse()
    {
        bool header = false;
        // index_ is a member so that parseHex can consume continuation lines and error() can name
        // the line being read.
        for (index_ = 0; index_ < lines_.size(); ++index_) {
            std::string_view line = trimmed(lines_[index_]);
            if (line.empty() || line.front() == ';')
                continue;
            if (!header) {
                // Blank and comment lines may come before the header; any other first line fails.
                if (line != kHeader)
                    throw error("the text does not start with \"REGEDIT4\"");
                header = true;
            } else if (line.front() == '[') {
                parseKey(line);
            } else if (line.front() == '"' || line.front() == '@') {
                parseValue(line);
            } else {
                throw error("neither a key, a value nor a comment");
            }
        }
        if (!header)
            throw ParseError{1, "the text does not start with \"REGEDIT4\""};
        return std::move(steps_);
    }

private:
    int lineNumber() const { return static_cast<int>(index_ + 1); }
    ParseError error(std::string message) const { return {lineNumber(), std::move(message)}; }

    void parseKey(std::string_view line)
    {
        // Uses the last "]", so brackets inside the name are kept; "[HKEY_CURRENT_USER\a]b" fails
        // because of the text after it.
        std::size_t close = line.rfind(']');
        if (close == std::string_view::npos || trimmed(line.substr(close + 1)).size() != 0)
            throw error("a key line must end with \"]\"");
        std::string_view name = line.substr(1, close - 1);
        // A leading "-" deletes the whole tree. It also clears current_, so value lines fail until
        // the next key line.
        bool remove = !name.empty() && name.front() == '-';
        if (remove)
            name.remove_prefix(1);
        auto key = parseRootedKey(name);
        if (!key)
            throw error("unknown hive in \"" + std::string(name) + "\"");
        // A path of only blanks names the hive itself.
        if (remove && trimmed(key->path).empty())
            throw error("a whole hive cannot be deleted");
        steps_.push_back(
            {remove ? ImportStep::DeleteKey : ImportStep::CreateKey, lineNumber(), *key, {}, REG_NONE, {}});
        current_ = remove ? std::nullopt : std::optional<RootedKey>(*key);
    }

    void parseValue(std::string_view line)
    {
        if (!current_)
            throw error("a value outside of a key");
        std::string name;
        std::size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else {
            pos = readQuoted(line, 0, name);
        }
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            throw error("\"=\" expected after the value name");
        std::string_view data = trimmed(line.substr(pos + 1));

        // Starts as a REG_SZ set; the data "-" turns it into a deletion of the value.
        ImportStep step{ImportStep::SetValue, lineNumber(), *current_, std::move(name), REG_SZ, {}};
        if (data == "-") {
            step.kind = ImportStep::DeleteValue;
        } else if (!data.empty() && data.front() == '"') {
            std::size_t end = readQuoted(data, 0, step.data);
            if (end != data.size())
                throw error("text after the closing quote");
            // Quoted text is stored with a final NUL, which appendValue strips again, so text
            // round-trips unchanged.
            step.data += '\0';
        } else if (startsWithIgnoringCase(data, "dword:")) {
            step.type = REG_DWORD;
            // The prefix is matched ignoring case: "dword:ff" stores the bytes ff 00 00 00.
            step.data = parseDword(data.substr(6));
        } else if (startsWithIgnoringCase(data, "hex")) {
            // REG_BINARY unless a "(type)" after "hex" replaces it inside parseHex.
            step.type = REG_BINARY;
            step.data = parseHex(data.substr(3), step.type);
        } else {
            throw error("unknown kind of value data");
        }
        steps_.push_back(std::move(step));
    }

    // Reads a quoted text starting at text[pos]; returns the position after
    // the closing quote.
    std::size_t readQuoted(std::string_view text, std::size_t pos, std::string& out) const
    {
        for (++pos; pos < text.size(); ++pos) {
            char c = text[pos];
            if (c == '"')
                return pos + 1;
            if (c == '\\') {
                if (pos + 1 >= text.size() || (text[pos + 1] != '\\' && text[pos + 1] != '"'))
                    throw error("only \\\\ and \\\" may follow a backslash in a quoted text");
                c = text[++pos];
            }
            out += c;
        }
        throw error("a quoted text has no closing quote");
    }

    std::string parseDword(std::string_view digits) const
    {
        // At most 8 digits, so the shifts below never lose bits of a 32-bit number.
        if (digits.empty() || digits.size() > 8)
            throw error("dword: needs 1 to 8 hexadecimal digits");
        std::uint32_t number = 0;
        for (char c : digits) {
            int digit = hexDigit(c);
            if (digit < 0)
                throw error("dword: needs 1 to 8 hexadecimal digits");
            number = (number << 4) | static_cast<std::uint32_t>(digit);
        }
        std::string bytes(4, '\0');
        // Little-endian, the reverse of appendValue's reading.
        for (std::size_t i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
        return bytes;
    }

    // "hex:01,02" or "hex(7):61,00", continued on the next lines after a
    // final backslash.
    std::string parseHex(std::string_view rest, std::uint32_t& type)
    {
        if (!rest.empty() && rest.front() == '(') {
            std::size_t close = rest.find(')');
            // close == 1 is an empty "()"; close > 9 is more than 8 digits. "hex(7):" gives type
            // 7.
            if (close == std::string_view::npos || close == 1 || close > 9)
                throw error("hex(...) needs a hexadecimal type");
            type = 0;
            for (char c : rest.substr(1, close - 1)) {
                int digit = hexDigit(c);
                if (digit < 0)
                    throw error("hex(...) needs a hexadecimal type");
                type = (type << 4) | static_cast<std::uint32_t>(digit);
            }
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':')
            throw error("\":\" expected after hex");
        rest.remove_prefix(1);

        std::string bytes;
        for (;;) {
            // A line ending in a backslash continues on the next one; the next line is trimmed, so
            // the two-blank indent that export writes is ignored.
            bool continued = !rest.empty() && rest.back() == '\\';
            if (continued)
                rest.remove_suffix(1);
            appendBytes(rest, bytes);
            if (!continued)
                return bytes;
            // Advancing index_ makes parse resume after the continuation lines and makes errors
            // name the line that holds the bad byte.
            if (index_ + 1 >= lines_.size())
                throw error("the hex data continues past the end of the text");
            rest = trimmed(lines_[++index_]);
        }
    }

    void appendBytes(std::string_view list, std::string& bytes) const
    {
        while (!list.empty()) {
            std::size_t comma = list.find(',');
            std::string_view item = trimmed(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
            // Allows one trailing comma, as in "01,02,"; "01,,02" still fails on its empty item,
            // and "hex:" alone gives no bytes.
            if (item.empty() && comma == std::string_view::npos)
                break;  // a final comma before the line's end
            if (item.size() != 2 || hexDigit(item[0]) < 0 || hexDigit(item[1]) < 0)
                throw error("\"" + std::string(item) + "\" is not a hexadecimal byte");
            // Each item must be exactly two hex digits, so "1" and "001" are refused.
            bytes += static_cast<char>(hexDigit(item[0]) * 16 + hexDigit(item[1]));
        }
    }

    std::vector<std::string_view> lines_;
    std::size_t index_ = 0;
    std::vector<ImportStep> steps_;
    // The key of the last "[...]" line that values go to; nullopt before any key line and after a
    // delete line.
    std::optional<RootedKey> current_;
};

// Applies one step through the registry calls and returns ERROR_SUCCESS or the first failing code.
// Removing a key or value that is already absent counts as success, so importing the same text
// twice does not fail.
std::int32_t apply(const ImportStep& step)
{
    HKEY key{};
    std::int32_t rc = ERROR_SUCCESS;
    switch (step.kind) {
    case ImportStep::CreateKey:
        rc = RegCreateKeyExA(step.key.root, step.key.path, KEY_ALL_ACCESS, &key);
        break;
    case ImportStep::DeleteKey:
        rc = RegDeleteTreeA(step.key.root, step.key.path);
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
    case ImportStep::SetValue:
        // Opens the key with create, so setting a value works even when the key does not exist
        // yet.
        rc = RegCreateKeyExA(step.key.root, step.key.path, KEY_ALL_ACCESS, &key);
        if (rc == ERROR_SUCCESS)
            rc = RegSetValueExA(key, step.name, step.type, step.data.data(),
                                static_cast<std::uint32_t>(step.data.size()));
        break;
    case ImportStep::DeleteValue:
        rc = RegOpenKeyExA(step.key.root, step.key.path, KEY_SET_VALUE, &key);
        if (rc == ERROR_SUCCESS)
            rc = RegDeleteValueA(key, step.name);
        if (rc == ERROR_FILE_NOT_FOUND)
            rc = ERROR_SUCCESS;
        break;
    }
    // key is set only by a successful open or create, and is closed once whatever the step.
    if (key != HKEY{})
        RegCloseKey(key);
    return rc;
}

}  // namespace

std::int32_t exportRegistry(HKEY root, std::string_view subKey, std::string& text)
{
    return exporting(text, [&](Session& session, std::string& out) -> std::int32_t {
        KeyRef found;
        if (std::int32_t rc = session.locate(root, subKey, false, found))
            return rc;
        std::string name(hiveRootName(found.hive));
        // The name is built from the hive's root name and the stored path. Passing path.size() as
        // the depth makes the depth limit count from the hive, as a full export does.
        std::vector<std::string> path = session.store().path(found.id);
        for (const std::string& part : path)
            name += '\\' + part;
        return appendTree(session.store(), found.id, name, path.size(), out);
    });
}

std::int32_t exportRegistry(std::string& text)
{
    return exporting(text, [&](Session& session, std::string& out) -> std::int32_t {
        // Each hive's root is addressed by its Hive value cast to a KeyId; hives are written in
        // this fixed order.
        for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser, Hive::Users}) {
            if (std::int32_t rc =
                    appendTree(session.store(), static_cast<KeyId>(hive), std::string(hiveRootName(hive)), 0, out))
                return rc;
        }
        return ERROR_SUCCESS;
    });
}

std::optional<RegistryImportError> importRegistry(std::string_view text)
{
    std::vector<ImportStep> steps;
    try {
        // The whole text is parsed before any change, so a syntax error returns before the store
        // is opened.
        steps = Parser(text).parse();
    } catch (const ParseError& e) {
        return RegistryImportError{e.line, e.message};
    }
    try {
        Session session;
        Store::Transaction transaction(session.store(), Store::Transaction::Write);
        for (const ImportStep& step : steps) {
            // Stops at the first failing step, reporting its line and key, and returns without
            // committing.
            if (std::int32_t rc = apply(step)) {
                std::string where = std::string(hiveName(step.key.root)) + '\\' + step.key.path;
                return RegistryImportError{step.line, where + ": " + std::string(errorText(rc))};
            }
        }
        transaction.commit();
    } catch (const std::exception& e) {
        return RegistryImportError{0, std::string(errorText(registry_store::errorCodeOf(e)))};
    }
    return std::nullopt;
}

}  // namespace platform
