#include "platform/posix/registry_store.h"

#include "platform/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace platform::registry_store {

namespace {

// How long a call waits for another process's transaction to end.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, fold));
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES
    (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),
    (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
    (3, 0, 'HKEY_USERS', 'HKEY_USERS');
)sql";

// The ids of a key and of every key below it.
constexpr const char* kTree =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN tree t ON k.parent = t.id) ";

// Names are found through their upper-case form, as Windows compares them.
std::string fold(std::string_view name)
{
    return upperCase(name);
}

[[noreturn]] void fail(sqlite3* db, std::string_view what)
{
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t number)
    {
        check(sqlite3_bind_int64(stmt_, index, number));
        return *this;
    }
    Statement& bind(int index, std::string_view text)
    {
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindBlob(int index, std::string_view bytes)
    {
        // A null pointer would store NULL instead of an empty blob.
        static const char empty = 0;
        check(sqlite3_bind_blob(stmt_, index, bytes.empty() ? &empty : bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }

    // True while a row is available.
    bool step()
    {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(db_, "step");
        return false;
    }
    void run()
    {
        while (step()) {}
    }

    std::int64_t number(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string bytes(int column) const
    {
        const void* data = sqlite3_column_blob(stmt_, column);
        int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(db_, "bind");
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

Store::Store(const fs::path& file)
{
    std::error_code ec;
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), ec);
    int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "cannot open " + file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        throw StoreError(message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    // The WAL files stay when the last program closes the store: a user who
    // may only read it cannot create them in a folder he may not write.
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // Two programs opening a new store at once can each stand in the other's
    // way while the journal mode changes; SQLite reports that at once
    // instead of waiting, so the preparation is tried again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            prepareDatabase();
            return;
        } catch (const StoreError& e) {
            if ((e.code() & 0xFF) == SQLITE_BUSY && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            sqlite3_close(db_);
            throw;
        }
    }
}

void Store::prepareDatabase()
{
    // Readers never wait for a writer; a commit survives the crash of the
    // program that made it.
    execute("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=NORMAL");
    // The WAL file that stays is cut back to nothing when the last program
    // closes the store.
    execute("PRAGMA journal_size_limit=1048576");
    Statement version(db_, "PRAGMA user_version");
    if (version.step() && version.number(0) == kSchemaVersion)
        return;
    Transaction create(*this, Transaction::Write);
    execute(kSchema);
    execute(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    create.commit();
}

Store::~Store()
{
    sqlite3_close(db_);
}

void Store::execute(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw StoreError(message, sqlite3_extended_errcode(db_));
    }
}

Store::Transaction::Transaction(Store& store, Kind kind) : store_(store), exceptions_(std::uncaught_exceptions())
{
    if (store_.depth_ == 0) {
        // A writer takes the write lock at once, so that it waits for
        // another writer instead of failing halfway.
        store_.execute(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
        store_.failed_ = false;
    }
    ++store_.depth_;
}

Store::Transaction::~Transaction()
{
    if (done_)
        return;
    if (--store_.depth_ > 0) {
        // An error code leaves before anything is written; an exception
        // may leave half a change behind.
        if (std::uncaught_exceptions() > exceptions_)
            store_.failed_ = true;
        return;
    }
    char* error = nullptr;
    sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, &error);
    sqlite3_free(error);
}

void Store::Transaction::commit()
{
    done_ = true;
    if (--store_.depth_ > 0)
        return;
    if (store_.failed_) {
        store_.execute("ROLLBACK");
        throw StoreError("a step of the transaction failed");
    }
    try {
        store_.execute("COMMIT");
    } catch (...) {
        char* error = nullptr;
        sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, &error);
        sqlite3_free(error);
        throw;
    }
}

bool Store::exists(KeyId key)
{
    Statement s(db_, "SELECT 1 FROM keys WHERE id = ?1");
    return s.bind(1, key).step();
}

std::optional<KeyId> Store::child(KeyId parent, std::string_view name)
{
    Statement s(db_, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    if (!s.bind(1, parent).bind(2, fold(name)).step())
        return std::nullopt;
    return s.number(0);
}

KeyId Store::createChild(KeyId parent, std::string_view name)
{
    Statement(db_, "INSERT OR IGNORE INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)")
        .bind(1, parent)
        .bind(2, name)
        .bind(3, fold(name))
        .run();
    if (auto id = child(parent, name))
        return *id;
    throw StoreError("a new key is missing");
}

std::vector<std::string> Store::path(KeyId key)
{
    std::vector<std::string> names;
    for (;;) {
        Statement s(db_, "SELECT parent, name FROM keys WHERE id = ?1");
        if (!s.bind(1, key).step())
            throw StoreError("a key has no parent");
        if (s.number(0) == 0)
            break;
        names.push_back(s.bytes(1));
        key = s.number(0);
    }
    std::reverse(names.begin(), names.end());
    return names;
}

std::vector<ChildKey> Store::children(KeyId parent)
{
    std::vector<ChildKey> result;
    Statement s(db_, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY fold");
    s.bind(1, parent);
    while (s.step())
        result.push_back({s.number(0), s.bytes(1)});
    return result;
}

std::optional<std::string> Store::childName(KeyId parent, std::uint32_t index)
{
    Statement s(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    if (!s.bind(1, parent).bind(2, index).step())
        return std::nullopt;
    return s.bytes(0);
}

bool Store::hasChildren(KeyId key)
{
    Statement s(db_, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    return s.bind(1, key).step();
}

void Store::removeTree(KeyId key, bool keepKey)
{
    Statement(db_, std::string(kTree) + "DELETE FROM vals WHERE key IN tree").bind(1, key).run();
    Statement(db_, std::string(kTree) + "DELETE FROM keys WHERE id IN tree AND (id <> ?1 OR ?2 = 0)")
        .bind(1, key)
        .bind(2, keepKey ? 1 : 0)
        .run();
}

std::optional<StoredValue> Store::value(KeyId key, std::string_view name)
{
    Statement s(db_, "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
    if (!s.bind(1, key).bind(2, fold(name)).step())
        return std::nullopt;
    return StoredValue{s.bytes(0), static_cast<std::uint32_t>(s.number(1)), s.bytes(2)};
}

std::vector<StoredValue> Store::values(KeyId key)
{
    std::vector<StoredValue> result;
    Statement s(db_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
    s.bind(1, key);
    while (s.step())
        result.push_back({s.bytes(0), static_cast<std::uint32_t>(s.number(1)), s.bytes(2)});
    return result;
}

std::optional<std::string> Store::valueName(KeyId key, std::uint32_t index)
{
    Statement s(db_, "SELECT name FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    if (!s.bind(1, key).bind(2, index).step())
        return std::nullopt;
    return s.bytes(0);
}

void Store::setValue(KeyId key, std::string_view name, std::uint32_t type, std::string_view data)
{
    // Setting an existing value keeps its name as first written and its
    // place in the enumeration.
    Statement(db_,
              "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data")
        .bind(1, key)
        .bind(2, name)
        .bind(3, fold(name))
        .bind(4, type)
        .bindBlob(5, data)
        .run();
}

bool Store::removeValue(KeyId key, std::string_view name)
{
    Statement(db_, "DELETE FROM vals WHERE key = ?1 AND fold = ?2").bind(1, key).bind(2, fold(name)).run();
    return sqlite3_changes(db_) > 0;
}

}  // namespace platform::registry_store
