#include "registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "win32/paths.h"

namespace svreg {
namespace {

constexpr const char* kHiveFiles[] = {"hkcr.db", "hkcu.db", "hklm.db"};

// Writers in other processes hold the lock for a few statements at most; wait
// in short steps, up to a generous limit, before reporting the store as busy.
int BusyWait(void*, int attempt)
{
    constexpr int kMaxAttempts = 40000; // about 20 s at 500 us
    if (attempt >= kMaxAttempts)
        return 0;
    timespec ts{0, attempt < 20 ? 50'000L : 500'000L};
    nanosleep(&ts, nullptr);
    return 1;
}

int Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

LONG OpenHiveFile(const std::string& path, std::shared_ptr<HiveDb>& out)
{
    auto hive = std::make_shared<HiveDb>();
    hive->path = path;
    // The store decides which code a class loads, so only its owner may
    // write it: the file (and the journal files SQLite makes with the same
    // mode) is created 0600, and an older, wider file is narrowed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return ERROR_ACCESS_DENIED;
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!narrowed)
        return ERROR_ACCESS_DENIED;
    for (const char* journal : {"-wal", "-shm"})
        ::chmod((path + journal).c_str(), 0600); // absent until first used
    int rc = sqlite3_open_v2(path.c_str(), &hive->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
        return MapSqliteError(rc);
    sqlite3_busy_handler(hive->db, BusyWait, nullptr);
    rc = Exec(hive->db, "PRAGMA journal_mode=WAL");
    if (rc == SQLITE_OK)
        rc = Exec(hive->db, "PRAGMA synchronous=NORMAL");
    // A deleted value leaves no copy in the file's free pages: a password an
    // older version kept here is gone once it has moved to the keyring.
    if (rc == SQLITE_OK)
        rc = Exec(hive->db, "PRAGMA secure_delete=ON");
    if (rc == SQLITE_OK)
        rc = Exec(hive->db,
                  "BEGIN IMMEDIATE;"
                  "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER,"
                  " name TEXT NOT NULL, fold TEXT NOT NULL);"
                  "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);"
                  "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
                  " type INTEGER NOT NULL, data BLOB, UNIQUE(key, fold));"
                  "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, NULL, '', '');"
                  "COMMIT;");
    if (rc != SQLITE_OK) {
        Exec(hive->db, "ROLLBACK");
        return MapSqliteError(rc);
    }
    out = std::move(hive);
    return ERROR_SUCCESS;
}

struct HiveCache {
    std::mutex mutex;
    pid_t pid = 0;
    std::map<std::string, std::shared_ptr<HiveDb>> open;
    std::string folderEnv; // the variables the folder below was found from
    std::string folder;
};

HiveCache& Cache()
{
    static HiveCache* cache = new HiveCache; // lives until exit; connections close with the process
    return *cache;
}

} // namespace

void CloseAllHives()
{
    HiveCache& cache = Cache();
    std::map<std::string, std::shared_ptr<HiveDb>> open;
    {
        std::lock_guard lock(cache.mutex);
        if (cache.pid != ::getpid())
            return; // a forked child leaves its parent's connections alone
        open.swap(cache.open);
    }
    for (auto& [path, hive] : open) {
        std::lock_guard lock(hive->mutex);
        // The journal's content goes into the file and the journal is cut to
        // nothing; the last connection to close removes it.
        if (hive->db)
            sqlite3_wal_checkpoint_v2(hive->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    // Connections still in use by a call close when that call lets go.
    open.clear();
}

HiveDb::~HiveDb()
{
    if (db)
        sqlite3_close_v2(db);
}

std::string RegistrySettingsFolder()
{
    return GetSettingsFolder();
}

LONG AcquireHive(Hive hive, std::shared_ptr<HiveDb>& out)
{
    // The folder depends only on these variables; while they stay the same
    // the folder found last time is used without asking the file system again.
    std::string env;
    for (const char* name : {"SONAVELLE_HOME", "XDG_CONFIG_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        env += value ? value : "";
        env += '\0';
    }
    HiveCache& cache = Cache();
    std::unique_lock lock(cache.mutex);
    std::string folder;
    if (env == cache.folderEnv && cache.pid == ::getpid()) {
        folder = cache.folder;
    } else {
        lock.unlock();
        folder = RegistrySettingsFolder();
        if (folder.empty())
            return ERROR_PATH_NOT_FOUND;
        lock.lock();
        cache.folderEnv = env;
        cache.folder = folder;
    }
    std::string path = folder + "/" + kHiveFiles[static_cast<int>(hive)];
    if (cache.pid != ::getpid()) {
        // A forked child must not use the parent's connections (nor close
        // them under the parent's feet): they are abandoned, not closed.
        if (!cache.open.empty())
            new std::map<std::string, std::shared_ptr<HiveDb>>(std::move(cache.open));
        cache.open.clear();
        cache.pid = ::getpid();
    }
    if (auto it = cache.open.find(path); it != cache.open.end()) {
        out = it->second;
        return ERROR_SUCCESS;
    }
    std::shared_ptr<HiveDb> opened;
    LONG rc = OpenHiveFile(path, opened);
    if (rc != ERROR_SUCCESS)
        return rc;
    cache.open.emplace(path, opened);
    out = std::move(opened);
    return ERROR_SUCCESS;
}

LONG MapSqliteError(int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_TIMEOUT;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_IOERR:
    case SQLITE_FULL:
        return ERROR_WRITE_FAULT;
    default:
        return ERROR_BADDB;
    }
}

Statement::Statement(sqlite3* db, const char* sql)
{
    prepareRc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::int64_t value)
{
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text)
{
    if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int index, const void* data, std::size_t size)
{
    static const std::uint8_t empty = 0;
    if (stmt_)
        sqlite3_bind_blob(stmt_, index, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT);
    return *this;
}

int Statement::Step()
{
    if (!stmt_)
        return prepareRc_ != SQLITE_OK ? prepareRc_ : SQLITE_MISUSE;
    return sqlite3_step(stmt_);
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const
{
    const auto* text = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n)) : std::string{};
}

const std::uint8_t* Statement::Blob(int column) const
{
    return static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
}

std::size_t Statement::Bytes(int column) const
{
    return static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
}

Transaction::Transaction(HiveDb& hive, bool write) : lock_(hive.mutex), db_(hive.db)
{
    int rc = Exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN");
    beginRc_ = MapSqliteError(rc);
    open_ = rc == SQLITE_OK;
}

Transaction::~Transaction()
{
    if (open_)
        Exec(db_, "ROLLBACK");
}

LONG Transaction::Commit()
{
    if (!open_)
        return beginRc_ != ERROR_SUCCESS ? beginRc_ : ERROR_BADDB;
    int rc = Exec(db_, "COMMIT");
    if (rc != SQLITE_OK)
        return MapSqliteError(rc); // the destructor rolls back
    open_ = false;
    return ERROR_SUCCESS;
}

} // namespace svreg
