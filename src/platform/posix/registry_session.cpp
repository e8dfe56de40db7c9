/*
 * Keeps the process-wide registry state behind one mutex that each Session holds for its whole
 * life: the lazily opened store, the hives this process may only read, and the table mapping
 * handle numbers to keys. locate turns a handle and sub-key path into a key, walking or creating
 * children below the handle's start. open and close edit the table, and resetSession clears
 * everything.
 */
#include "platform/posix/registry_session.h"

#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace platform::registry_store {

namespace {

constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

// A line break would end the name's line in REGEDIT4 text; a zero ends it
// for the Windows calls.
bool holdsLineBreakOrZero(std::string_view name)
{
    // The view is built with length 3 so that it holds the zero; a plain literal would stop before
    // it.
    return name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

struct State {
    std::unique_ptr<Store> store;
    std::set<Hive> readOnly;
    std::map<std::uint32_t, KeyRef> handles;
    // Handle numbers grow by 4 from here and are never reused until resetSession starts over.
    std::uint32_t nextHandle = 0x100;
};

std::recursive_mutex mutex;
State state;

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

fs::path storeFile()
{
    if (const char* file = environment("NORVANE_REGISTRY"))
        return file;
    fs::path config;
    if (const char* xdg = environment("XDG_CONFIG_HOME"))
        config = xdg;
    else if (const char* home = environment("HOME"))
        config = fs::path(home) / ".config";
    else
        throw StoreError("neither NORVANE_REGISTRY, XDG_CONFIG_HOME nor HOME is set");
    return config / "norvane" / "registry.sqlite";
}

std::set<Hive> readOnlyHives()
{
    std::set<Hive> hives;
    // Entries are split at ';' or ',' and only whole hives count: "HKCU;HKLM\Software" marks only
    // the current user's hive, and unknown names are ignored.
    std::string_view list = environment("NORVANE_REGISTRY_READONLY") ? environment("NORVANE_REGISTRY_READONLY") : "";
    while (!list.empty()) {
        std::size_t end = list.find_first_of(";,");
        if (auto rooted = parseRootedKey(list.substr(0, end)); rooted && rooted->path.empty()) {
            if (rooted->root == HKEY_CURRENT_USER)
                hives.insert(Hive::CurrentUser);
            else if (rooted->root == HKEY_USERS)
                hives.insert(Hive::Users);
            else
                hives.insert(Hive::LocalMachine);
        }
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    }
    return hives;
}

// Where a handle starts: a hive root (with the classes prefix for
// HKEY_CLASSES_ROOT) or an open key.
struct Start {
    KeyRef key;
    bool opened = false;  // an open key, which another process may delete
    std::vector<std::string_view> prefix;
};

std::optional<Start> start(HKEY key, Session& session)
{
    auto root = [&](Hive hive) {
        std::uint32_t access = session.readOnly(hive) ? KEY_READ : KEY_ALL_ACCESS;
        return Start{KeyRef{static_cast<KeyId>(hive), hive, access}, false, {}};
    };
    if (key == HKEY_LOCAL_MACHINE)
        return root(Hive::LocalMachine);
    if (key == HKEY_CURRENT_USER)
        return root(Hive::CurrentUser);
    if (key == HKEY_USERS)
        return root(Hive::Users);
    if (key == HKEY_CLASSES_ROOT) {
        Start classes = root(Hive::LocalMachine);
        classes.prefix = {"Software", "Classes"};
        return classes;
    }
    // Any other handle must be in the table; an unknown one makes locate return
    // ERROR_INVALID_HANDLE.
    auto it = state.handles.find(static_cast<std::uint32_t>(key));
    if (it == state.handles.end())
        return std::nullopt;
    return Start{it->second, true, {}};
}

// The names of a key path; nullopt when it starts with "\".
std::optional<std::vector<std::string_view>> splitKeyPath(std::string_view path)
{
    if (!path.empty() && path.front() == '\\')
        return std::nullopt;
    std::vector<std::string_view> names;
    while (!path.empty()) {
        std::size_t end = path.find('\\');
        // Empty names from doubled or trailing backslashes are skipped, so "A\\B" and "A\B\" both
        // give A and B.
        if (end != 0)
            names.push_back(path.substr(0, end));
        path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);
    }
    return names;
}

}  // namespace

Session::Session() : lock_(mutex) {}

Store& Session::store()
{
    // The read-only list is read before the store opens; if the store cannot open, store stays
    // null and the next call tries again.
    if (!state.store) {
        state.readOnly = readOnlyHives();
        state.store = std::make_unique<Store>(storeFile());
    }
    return *state.store;
}

bool Session::readOnly(Hive hive)
{
    store();
    return state.readOnly.contains(hive);
}

std::int32_t Session::locate(HKEY key, std::string_view subKey, bool create, KeyRef& result)
{
    auto from = start(key, *this);
    if (!from)
        return ERROR_INVALID_HANDLE;
    auto names = splitKeyPath(subKey);
    if (!names)
        return ERROR_BAD_PATHNAME;
    // For HKEY_CLASSES_ROOT with sub-key "A" this gives Software, Classes, A.
    names->insert(names->begin(), from->prefix.begin(), from->prefix.end());

    Store& db = store();
    // An open handle's key may have been removed since it was opened, which gives
    // ERROR_KEY_DELETED.
    if (from->opened && !db.exists(from->key.id))
        return ERROR_KEY_DELETED;
    result = from->key;
    // The path query runs only once a key must be created. A missing B under HKLM\Software\A gives
    // depth 2 + 1 = 3, and each later name adds one.
    std::optional<std::size_t> depth;  // of result below its hive, known once a key is created
    for (std::string_view name : *names) {
        if (depth)
            ++*depth;
        if (auto child = db.child(result.id, name)) {
            result.id = *child;
            continue;
        }
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        // Creation needs KEY_CREATE_SUB_KEY on the handle the walk started from, not on the key
        // reached so far.
        if (readOnly(result.hive) || !(from->key.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        if (!depth)
            depth = db.path(result.id).size() + 1;
        // A rejected name or depth returns a non-zero code, so the caller does not commit and keys
        // created earlier in the walk roll back.
        if (!isAllowedKeyName(name) || *depth > kMaxKeyDepth)
            return ERROR_BADKEY;
        result.id = db.createChild(result.id, name);
    }
    return ERROR_SUCCESS;
}

HKEY Session::open(const KeyRef& key)
{
    std::uint32_t handle = state.nextHandle;
    state.nextHandle += 4;
    state.handles[handle] = key;
    return HKEY{handle};
}

bool Session::close(HKEY key)
{
    return state.handles.erase(static_cast<std::uint32_t>(key)) > 0;
}

void resetSession()
{
    std::lock_guard lock(mutex);
    state = State{};
}

bool isAllowedKeyName(std::string_view name)
{
    // Key names must be non-empty and hold no backslash, which would split them as a path; value
    // names may be empty.
    return !name.empty() && name.size() <= kMaxKeyNameLength && !holdsLineBreakOrZero(name)
        && name.find('\\') == std::string_view::npos;
}

bool isAllowedValueName(std::string_view name)
{
    return name.size() <= kMaxValueNameLength && !holdsLineBreakOrZero(name);
}

std::int32_t errorCodeOf(const std::exception& failure)
{
    const auto* storeError = dynamic_cast<const StoreError*>(&failure);
    // The low byte of an extended code is its primary code; an exception that is not a StoreError
    // counts as SQLITE_ERROR, which maps to an I/O failure.
    switch (storeError ? storeError->code() & 0xFF : SQLITE_ERROR) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_READONLY:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

}  // namespace platform::registry_store
