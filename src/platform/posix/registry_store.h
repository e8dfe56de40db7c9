#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// The SQLite database behind the registry calls: a tree of keys, each with
// its values. Names are kept as created and found through their ASCII
// upper-case fold. Every failure of the database throws StoreError.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace platform::registry_store {

using KeyId = std::int64_t;

// The hive roots have fixed ids.
enum class Hive : KeyId { LocalMachine = 1, CurrentUser = 2, Users = 3 };

class StoreError : public std::runtime_error {
public:
    StoreError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
    // The SQLite result code, 0 when SQLite did not fail.
    int code() const { return code_; }

private:
    int code_;
};

struct StoredValue {
    std::string name;
    std::uint32_t type = 0;
    std::string data;
};

struct ChildKey {
    KeyId id = 0;
    std::string name;
};

class Store {
public:
    // Opens (creating when needed) the database file and its folder.
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // A transaction around a group of calls. Nested ones join the outermost;
    // one left by an exception makes the whole group fail.
    class Transaction {
    public:
        enum Kind { Read, Write };
        Transaction(Store& store, Kind kind);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Store& store_;
        int exceptions_;
        bool done_ = false;
    };

    bool exists(KeyId key);
    std::optional<KeyId> child(KeyId parent, std::string_view name);
    KeyId createChild(KeyId parent, std::string_view name);
    // The stored names from the hive root down, the root left out.
    std::vector<std::string> path(KeyId key);
    // Subkeys in case-insensitive name order.
    std::vector<ChildKey> children(KeyId parent);
    std::optional<std::string> childName(KeyId parent, std::uint32_t index);
    bool hasChildren(KeyId key);
    // Removes a key with its values and everything below it; keepKey keeps
    // the key itself, emptied.
    void removeTree(KeyId key, bool keepKey);

    std::optional<StoredValue> value(KeyId key, std::string_view name);
    // Values in creation order.
    std::vector<StoredValue> values(KeyId key);
    std::optional<std::string> valueName(KeyId key, std::uint32_t index);
    void setValue(KeyId key, std::string_view name, std::uint32_t type, std::string_view data);
    bool removeValue(KeyId key, std::string_view name);

private:
    void prepareDatabase();
    void execute(const char* sql);

    sqlite3* db_ = nullptr;
    int depth_ = 0;
    bool failed_ = false;
};

}  // namespace platform::registry_store
