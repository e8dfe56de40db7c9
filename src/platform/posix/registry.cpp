/*
 * Implements the Windows registry calls over the SQLite store. The open, create, query, set,
 * delete and enumerate calls each open a Session, which holds the process-wide lock. They start a
 * store transaction, resolve the handle and sub-key through Session::locate, check access and
 * read-only hives, then read or change the store. Only a successful call commits; otherwise the
 * transaction rolls back, and guarded turns a thrown store error into a Windows error code.
 */
#include "platform/registry.h"

#include "platform/posix/registry_session.h"
#include "platform/text.h"

#include <cstring>
#include <exception>

namespace platform {

using registry_store::KeyId;
using registry_store::KeyRef;
using registry_store::Session;
using registry_store::Store;

namespace {

using Transaction = Store::Transaction;

struct NamedHive {
    std::string_view shortName;
    std::string_view longName;
    HKEY root;
};

constexpr NamedHive kHives[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKU", "HKEY_USERS", HKEY_USERS},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
};

bool isPredefined(HKEY key)
{
    for (const NamedHive& hive : kHives) {
        if (hive.root == key)
            return true;
    }
    return false;
}

// Any one of these bits makes an open a write request, which openOrCreate refuses on a read-only
// hive.
bool writes(std::uint32_t access)
{
    return (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | KEY_DELETE)) != 0;
}

// Runs one call; a failing store becomes an error code.
template <typename Body>
std::int32_t guarded(Body&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        return registry_store::errorCodeOf(e);
    }
}

// Runs body on the key that subKey names below a handle, in one transaction
// that keeps what body did when it succeeds; refused says when the key may
// not be used that way.
template <typename Refused, typename Body>
std::int32_t withKey(HKEY key, std::string_view subKey, Transaction::Kind kind, Refused&& refused, Body&& body)
{
    return guarded([&]() -> std::int32_t {
        Session session;
        // If commit is never reached, the transaction's destructor rolls back, so an early return
        // below leaves the store as it was.
        Transaction transaction(session.store(), kind);
        KeyRef found;
        if (std::int32_t rc = session.locate(key, subKey, false, found))
            return rc;
        if (refused(session, found))
            return ERROR_ACCESS_DENIED;
        // Only ERROR_SUCCESS commits. For example, when RegDeleteKeyA returns ERROR_ACCESS_DENIED
        // for a key with children, nothing is removed.
        std::int32_t rc = body(session.store(), found);
        if (rc == ERROR_SUCCESS)
            transaction.commit();
        return rc;
    });
}

// The key behind a handle opened with the needed access.
template <typename Body>
std::int32_t onKey(HKEY key, std::uint32_t needed, Transaction::Kind kind, Body&& body)
{
    // With an empty sub-key the found key is the handle's own, and the handle must hold every
    // needed bit; without KEY_SET_VALUE, RegSetValueExA gets ERROR_ACCESS_DENIED.
    return withKey(
        key, {}, kind, [&](Session&, const KeyRef& found) { return (found.access & needed) != needed; },
        [&](Store& store, const KeyRef& found) { return body(store, found.id); });
}

// A key to delete; a read-only hive refuses.
template <typename Body>
std::int32_t deleting(HKEY key, std::string_view subKey, Body&& body)
{
    return withKey(
        key, subKey, Transaction::Write,
        [](Session& session, const KeyRef& found) { return session.readOnly(found.hive); }, body);
}

// The next name of an enumeration, or its end.
std::int32_t nextName(std::optional<std::string> item, std::string& name)
{
    if (!item)
        return ERROR_NO_MORE_ITEMS;
    name = std::move(*item);
    return ERROR_SUCCESS;
}

std::int32_t openOrCreate(HKEY key, std::string_view subKey, std::uint32_t access, HKEY* result, bool create)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    return guarded([&]() -> std::int32_t {
        Session session;
        Transaction transaction(session.store(), create ? Transaction::Write : Transaction::Read);
        KeyRef found;
        if (std::int32_t rc = session.locate(key, subKey, create, found))
            return rc;
        // Checked even when the key already exists, so asking to write a read-only hive fails
        // before anything is written.
        if (writes(access) && session.readOnly(found.hive))
            return ERROR_ACCESS_DENIED;
        // The commit comes before the handle is made, so a commit that throws leaves no handle
        // behind.
        transaction.commit();
        // The handle keeps the access asked for, not the hive's, and onKey checks later calls
        // against it.
        found.access = access;
        *result = session.open(found);
        return ERROR_SUCCESS;
    });
}

}  // namespace

std::int32_t RegOpenKeyExA(HKEY key, std::string_view subKey, std::uint32_t access, HKEY* result)
{
    return openOrCreate(key, subKey, access, result, false);
}

std::int32_t RegCreateKeyExA(HKEY key, std::string_view subKey, std::uint32_t access, HKEY* result)
{
    return openOrCreate(key, subKey, access, result, true);
}

std::int32_t RegCloseKey(HKEY key)
{
    // Predefined roots are not in the handle table, so closing one succeeds without effect.
    if (isPredefined(key))
        return ERROR_SUCCESS;
    Session session;
    return session.close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::int32_t RegQueryValueExA(HKEY key, std::string_view valueName, std::uint32_t* type, void* data,
                              std::uint32_t* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    return onKey(key, KEY_QUERY_VALUE, Transaction::Read, [&](Store& store, KeyId id) -> std::int32_t {
        auto value = store.value(id, valueName);
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        if (type)
            *type = value->type;
        auto needed = static_cast<std::uint32_t>(value->data.size());
        // A short buffer gets nothing copied: a 10-byte value with *size of 4 sets *size to 10 and
        // returns ERROR_MORE_DATA.
        if (data && *size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        // With data null and size set, only the needed size is reported.
        if (data)
            std::memcpy(data, value->data.data(), needed);
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    });
}

std::int32_t RegSetValueExA(HKEY key, std::string_view valueName, std::uint32_t type, const void* data,
                            std::uint32_t size)
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    std::string_view bytes = size ? std::string_view(static_cast<const char*>(data), size) : std::string_view{};
    if (!registry_store::isAllowedValueName(valueName))
        return ERROR_BADKEY;
    return onKey(key, KEY_SET_VALUE, Transaction::Write, [&](Store& store, KeyId id) -> std::int32_t {
        store.setValue(id, valueName, type, bytes);
        return ERROR_SUCCESS;
    });
}

std::int32_t RegDeleteValueA(HKEY key, std::string_view valueName)
{
    return onKey(key, KEY_SET_VALUE, Transaction::Write, [&](Store& store, KeyId id) -> std::int32_t {
        return store.removeValue(id, valueName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

std::int32_t RegDeleteKeyA(HKEY key, std::string_view subKey)
{
    return deleting(key, subKey, [&](Store& store, const KeyRef& found) -> std::int32_t {
        // A hive root is refused whether it is named by its predefined handle with no sub-key or
        // reached through an open handle whose key id equals its hive, as start builds root
        // references.
        bool root = (subKey.empty() && isPredefined(key)) || found.id == static_cast<KeyId>(found.hive);
        if (root || store.hasChildren(found.id))
            return ERROR_ACCESS_DENIED;
        // With keepKey false, the key itself is removed along with its values.
        store.removeTree(found.id, false);
        return ERROR_SUCCESS;
    });
}

std::int32_t RegDeleteTreeA(HKEY key, std::string_view subKey)
{
    return deleting(key, subKey, [&](Store& store, const KeyRef& found) -> std::int32_t {
        // An empty sub-key keeps the handle's key and clears its sub-keys and values; a named
        // sub-key is removed as well.
        store.removeTree(found.id, subKey.empty());
        return ERROR_SUCCESS;
    });
}

std::int32_t RegEnumKeyA(HKEY key, std::uint32_t index, std::string& name)
{
    // Sub-keys come in order of their upper-case names, and values in the order they were first
    // set; an index past the end gives ERROR_NO_MORE_ITEMS.
    return onKey(key, KEY_ENUMERATE_SUB_KEYS, Transaction::Read,
                 [&](Store& store, KeyId id) -> std::int32_t { return nextName(store.childName(id, index), name); });
}

std::int32_t RegEnumValueA(HKEY key, std::uint32_t index, std::string& name)
{
    return onKey(key, KEY_QUERY_VALUE, Transaction::Read,
                 [&](Store& store, KeyId id) -> std::int32_t { return nextName(store.valueName(id, index), name); });
}

void closeRegistry()
{
    // Every handle opened before this becomes invalid, and the next call opens the store again.
    registry_store::resetSession();
}

std::optional<RootedKey> parseRootedKey(std::string_view text)
{
    // The hive is the text before the first backslash, in either spelling and any case:
    // "hkcu\Software\X" gives HKEY_CURRENT_USER with path "Software\X".
    std::size_t slash = text.find('\\');
    std::string_view hive = text.substr(0, slash);
    for (const NamedHive& named : kHives) {
        if (equalsIgnoringCase(hive, named.shortName) || equalsIgnoringCase(hive, named.longName))
            return RootedKey{named.root,
                             slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1))};
    }
    return std::nullopt;
}

std::string_view hiveName(HKEY root)
{
    for (const NamedHive& named : kHives) {
        if (named.root == root)
            return named.longName;
    }
    return {};
}

}  // namespace platform
