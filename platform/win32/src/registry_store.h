#pragma once
// The databases behind the settings store: one SQLite file per hive in the
// settings folder, shared by every thread of the process (one connection per
// file, serialised by a mutex) and by other processes (WAL journal, busy
// waiting, every write inside an immediate transaction).
//
// Schema: keys(id, parent, name, fold) with the root as id 1; vals(key, name,
// fold, type, data) whose rowid gives the insertion order. `fold` is the
// upper-cased name that makes lookups case-insensitive.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "win32/types.h"

namespace svreg {

enum class Hive { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2 };

inline constexpr std::int64_t kRootKeyId = 1;

// The settings folder (GetSettingsFolder), looked up again on every call so a
// changed $SONAVELLE_HOME takes effect. Empty on failure.
std::string RegistrySettingsFolder();

struct HiveDb {
    HiveDb() = default;
    HiveDb(const HiveDb&) = delete;
    HiveDb& operator=(const HiveDb&) = delete;
    ~HiveDb();

    std::mutex mutex; // held for every use of db
    sqlite3* db = nullptr;
    std::string path;
};

// The connection of hive in the current settings folder, opened (and its
// schema created) on first use. ERROR_BADDB when the file is not a store,
// ERROR_ACCESS_DENIED when it cannot be opened.
LONG AcquireHive(Hive hive, std::shared_ptr<HiveDb>& out);

// Checkpoints and lets go of every cached connection (RegFlushAndCloseStore).
void CloseAllHives();

// Maps an SQLite result to the system error number the calls answer.
LONG MapSqliteError(int rc);

// A prepared statement (finalized on destruction).
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    int PrepareResult() const { return prepareRc_; }
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, const void* data, std::size_t size);
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step();
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    const std::uint8_t* Blob(int column) const;
    std::size_t Bytes(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepareRc_ = SQLITE_OK;
};

// One transaction on a hive; rolled back unless committed. Write transactions
// take the write lock at once so concurrent writers wait instead of failing.
class Transaction {
public:
    Transaction(HiveDb& hive, bool write);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    LONG BeginResult() const { return beginRc_; }
    LONG Commit();

private:
    std::unique_lock<std::mutex> lock_;
    sqlite3* db_;
    LONG beginRc_ = ERROR_SUCCESS;
    bool open_ = false;
};

} // namespace svreg
