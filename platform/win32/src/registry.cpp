// The registry calls over the hive databases. Each call resolves its handle,
// checks the handle's rights, runs in one transaction and answers a system
// error number.
#include "win32/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "registry_store.h"
#include "registry_text.h"

namespace {

using svreg::HiveDb;
using svreg::Statement;
using svreg::Transaction;

// Limits count UTF-16 units, not UTF-8 bytes: a euro sign is three bytes but one unit, an emoji
// four bytes but two units.
constexpr std::size_t kMaxKeyNameUnits = 255;
constexpr std::size_t kMaxValueNameUnits = 16383;

// What an open handle stands for: a row id in one hive plus the rights asked for at opening. The
// shared pointer keeps the hive's connection open for as long as the handle exists, even after the
// store has dropped it from its cache.
struct KeyRef {
    std::shared_ptr<HiveDb> hive;
    std::int64_t id = 0;
    REGSAM access = 0;
};

struct HandleTable {
    std::mutex mutex;
    // The table owns each KeyRef, and the handle given to callers is that object's address.
    std::unordered_map<HKEY, std::unique_ptr<KeyRef>> open;
};

HandleTable& Handles()
{
    static HandleTable* table = new HandleTable; // handles may be closed from static destructors
    return *table;
}

std::optional<svreg::Hive> PredefinedHive(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT) return svreg::Hive::ClassesRoot;
    if (key == HKEY_CURRENT_USER) return svreg::Hive::CurrentUser;
    if (key == HKEY_LOCAL_MACHINE) return svreg::Hive::LocalMachine;
    return std::nullopt;
}

// Turns a handle into its own copy of the KeyRef. Predefined handles are not in the table: they
// name a hive's root key with full rights, and the hive is acquired on each call, which may open
// its file.
LONG Resolve(HKEY key, KeyRef& out)
{
    if (auto hive = PredefinedHive(key)) {
        out.id = svreg::kRootKeyId;
        out.access = KEY_ALL_ACCESS;
        return svreg::AcquireHive(*hive, out.hive);
    }
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    // The handle is only compared with the table's keys and not dereferenced, so a value that is
    // not in the table gets an error instead of a bad memory access.
    auto it = table.open.find(key);
    if (key == nullptr || it == table.open.end())
        return ERROR_INVALID_HANDLE;
    // Copied under the lock, so another thread may close the handle while this call goes on
    // working with the hive.
    out = *it->second;
    return ERROR_SUCCESS;
}

HKEY NewHandle(const std::shared_ptr<HiveDb>& hive, std::int64_t id, REGSAM access)
{
    auto ref = std::make_unique<KeyRef>();
    ref->hive = hive;
    ref->id = id;
    ref->access = access;
    // Taken before the move below, which empties ref. The object itself stays where it is, so the
    // address remains valid as the handle.
    HKEY handle = reinterpret_cast<HKEY>(ref.get());
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    table.open.emplace(handle, std::move(ref));
    return handle;
}

// A validated name: its text and its fold.
struct Name {
    // The spelling as first written, which enumeration hands back.
    std::string text;
    // The form that lookups and the unique indexes compare, so spellings with the same fold name
    // the same key or value.
    std::string fold;
};

// Text that is not valid UTF-8 or is too long is refused, and out is then left as it was. An empty
// text is not refused here, because it names a key's default value; ParsePath rejects empty key
// names itself.
LONG MakeName(std::string_view text, std::size_t maxUnits, Name& out)
{
    auto cps = svreg::DecodeUtf8(text);
    if (!cps || svreg::Utf16Length(*cps) > maxUnits)
        return ERROR_INVALID_PARAMETER;
    out.text = std::string(text);
    out.fold = svreg::FoldName(*cps);
    return ERROR_SUCCESS;
}

// Splits "A\B\C" into validated components. A single trailing separator is
// allowed; a leading one or an empty component is a bad path.
LONG ParsePath(const char* subKey, std::vector<Name>& out)
{
    out.clear();
    // No path means the key itself: Walk then returns the id it started from.
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    std::string_view path(subKey);
    // This also catches a lone separator, so the path cannot become empty when the trailing one is
    // removed.
    if (path.front() == '\\')
        return ERROR_BAD_PATHNAME;
    // "A\B\" becomes "A\B" and yields A and B. "A\\" loses one separator, and the empty part left
    // after A makes it a bad path.
    if (path.back() == '\\')
        path.remove_suffix(1);
    while (true) {
        std::size_t sep = path.find('\\');
        std::string_view part = path.substr(0, sep);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        Name name;
        if (LONG rc = MakeName(part, kMaxKeyNameUnits, name); rc != ERROR_SUCCESS)
            return rc;
        out.push_back(std::move(name));
        if (sep == std::string_view::npos)
            break;
        path.remove_prefix(sep + 1);
    }
    return ERROR_SUCCESS;
}

bool KeyAlive(sqlite3* db, std::int64_t id)
{
    // Key ids are declared AUTOINCREMENT, so the id of a deleted key is not given out again and an
    // old handle cannot come to mean a newer key.
    Statement st(db, "SELECT 1 FROM keys WHERE id=?");
    st.Bind(1, id);
    return st.Step() == SQLITE_ROW;
}

// Child id, 0 when missing, -1 on a database error.
std::int64_t FindChild(sqlite3* db, std::int64_t parent, const std::string& fold)
{
    // The unique index on parent and fold allows one match at most. Ids start at 1, which leaves 0
    // free to mean missing.
    Statement st(db, "SELECT id FROM keys WHERE parent=? AND fold=?");
    st.Bind(1, parent).Bind(2, fold);
    int rc = st.Step();
    if (rc == SQLITE_ROW) return st.Int(0);
    return rc == SQLITE_DONE ? 0 : -1;
}

// Walks the path below id; ERROR_FILE_NOT_FOUND at the first missing part.
LONG Walk(sqlite3* db, std::int64_t id, const std::vector<Name>& path, std::int64_t& out)
{
    // Each part is looked up below the one before. On failure out is not written.
    for (const Name& part : path) {
        id = FindChild(db, id, part.fold);
        if (id < 0) return ERROR_BADDB;
        if (id == 0) return ERROR_FILE_NOT_FOUND;
    }
    out = id;
    return ERROR_SUCCESS;
}

// Runs f(db, keyId) on the key behind handle in one transaction, after the
// handle and its rights are checked and the key is known to exist.
template <class F>
LONG WithKey(HKEY key, REGSAM needed, bool write, F&& f)
{
    // Declared before the transaction and so destroyed after it: the rollback in the transaction's
    // destructor still has an open connection.
    KeyRef ref;
    if (LONG rc = Resolve(key, ref); rc != ERROR_SUCCESS)
        return rc;
    // Every needed bit must be present. A call that passes 0 accepts a handle opened with any
    // rights.
    if ((ref.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    // Holds the hive's mutex until return. A writer takes SQLite's write lock right at the start
    // instead of upgrading halfway. SQLite does not nest transactions, so f must not make another
    // registry call on the same hive.
    Transaction txn(*ref.hive, write);
    if (txn.BeginResult() != ERROR_SUCCESS)
        return txn.BeginResult();
    // Checked inside the transaction, so no other process can delete the key between this test and
    // the work of f.
    if (!KeyAlive(ref.hive->db, ref.id))
        return ERROR_KEY_DELETED;
    LONG rc = f(ref, ref.hive->db);
    // Without a commit the destructor rolls back, so an error from f undoes whatever it had
    // already written.
    if (rc == ERROR_SUCCESS && write)
        rc = txn.Commit();
    return rc;
}

LONG ValueName(const char* name, Name& out)
{
    // A null name, like an empty one, means the key's default value.
    return MakeName(name ? std::string_view(name) : std::string_view(), kMaxValueNameUnits, out);
}

LONG ReadValue(HKEY key, const char* name, DWORD& type, std::vector<std::uint8_t>& data)
{
    Name vn;
    if (LONG rc = ValueName(name, vn); rc != ERROR_SUCCESS)
        return rc;
    return WithKey(key, KEY_QUERY_VALUE, false, [&](KeyRef& ref, sqlite3* db) -> LONG {
        Statement st(db, "SELECT type, data FROM vals WHERE key=? AND fold=?");
        st.Bind(1, ref.id).Bind(2, vn.fold);
        int rc = st.Step();
        if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
        if (rc != SQLITE_ROW) return svreg::MapSqliteError(rc);
        type = static_cast<DWORD>(st.Int(0));
        const std::uint8_t* bytes = st.Blob(1);
        // Copied now, because SQLite's blob pointer is good only while the statement stays on this
        // row.
        data.assign(bytes, bytes + st.Bytes(1));
        return ERROR_SUCCESS;
    });
}

// Copies a value into the caller's buffer with the size rules of the query calls.
LONG DeliverData(const std::vector<std::uint8_t>& value, BYTE* data, DWORD* size)
{
    // With a null buffer and a size, the call just reports the size needed and succeeds.
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (!size)
        return ERROR_SUCCESS;
    auto needed = static_cast<DWORD>(value.size());
    // A 10-byte value and a 4-byte buffer give ERROR_MORE_DATA with the size set to 10, and the
    // buffer is not touched.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed)
        std::memcpy(data, value.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Does the name fit a buffer of *chars chars with its terminator?
bool NameFits(const std::string& name, const DWORD* chars)
{
    // Counted in UTF-8 bytes: "abc" needs 4.
    return name.size() + 1 <= *chars;
}

// The caller must have checked NameFits first. The length reported leaves out the terminator, 3
// for "abc", whereas the enumeration calls report 4 when the buffer is too small.
void DeliverName(const std::string& name, char* buffer, DWORD* chars)
{
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *chars = static_cast<DWORD>(name.size());
}

// Deletes a key with everything below it, or with keepRoot everything but the key's own row; its
// values go in both cases. Run it in a write transaction, so that the two deletes take effect
// together.
LONG DeleteSubtree(sqlite3* db, std::int64_t id, bool keepRoot)
{
    // The recursive query starts with the id itself and keeps adding the children of the keys
    // found so far.
    const char* deleteValues =
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id)"
        " DELETE FROM vals WHERE key IN sub";
    const char* deleteKeys =
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id)"
        " DELETE FROM keys WHERE id IN sub AND (?2 = 0 OR id <> ?1)";
    // Values go first: deleting the keys removes the parent links by which the subtree is found.
    Statement values(db, deleteValues);
    values.Bind(1, id);
    if (int rc = values.Step(); rc != SQLITE_DONE) return svreg::MapSqliteError(rc);
    Statement keys(db, deleteKeys);
    keys.Bind(1, id).Bind(2, std::int64_t{keepRoot ? 1 : 0});
    if (int rc = keys.Step(); rc != SQLITE_DONE) return svreg::MapSqliteError(rc);
    return ERROR_SUCCESS;
}

// The start of every open: a place for the handle (cleared) and the
// subkey's path parsed.
LONG StartOpen(const char* subKey, PHKEY result, std::vector<Name>& path)
{
    // The handle is cleared before the path is parsed, so callers see null after any later
    // failure.
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return ParsePath(subKey, path);
}

// The id of the key at `path` below `key`, and its hive, found under the
// read lock; ERROR_FILE_NOT_FOUND when it is not there.
LONG FindKey(HKEY key, const std::vector<Name>& path, std::shared_ptr<HiveDb>& hive, std::int64_t& found)
{
    return WithKey(key, 0, false, [&](KeyRef& ref, sqlite3* db) {
        // Passed out because the handle is made after the transaction ends and needs its own
        // reference to the hive.
        hive = ref.hive;
        return Walk(db, ref.id, path, found);
    });
}

// Opens the key at `subKey` below `key` when it is there (ERROR_FILE_NOT_FOUND
// when not, *result then null), under the read lock; `path` holds the parsed
// path afterwards for a caller that goes on to create it.
LONG OpenExistingKey(HKEY key, const char* subKey, REGSAM samDesired, PHKEY result, std::vector<Name>& path)
{
    if (LONG rc = StartOpen(subKey, result, path); rc != ERROR_SUCCESS)
        return rc;
    std::int64_t found = 0;
    std::shared_ptr<HiveDb> hive;
    LONG rc = FindKey(key, path, hive, found);
    // samDesired is stored in the handle, and WithKey tests it on later calls.
    if (rc == ERROR_SUCCESS)
        *result = NewHandle(hive, found, samDesired);
    return rc;
}

// Steps an enumeration's query (parameter 1 the key's id, 2 the entry's
// index) to the entry's row: ERROR_NO_MORE_ITEMS past the last entry.
LONG StepToEntry(Statement& st, std::int64_t keyId, DWORD index)
{
    // The index becomes the query's OFFSET, so it counts the entries present now. Once entry 0 is
    // deleted, the former entry 1 answers to index 0.
    st.Bind(1, keyId).Bind(2, std::int64_t{index});
    const int rc = st.Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    return rc == SQLITE_ROW ? ERROR_SUCCESS : svreg::MapSqliteError(rc);
}

} // namespace

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, const char*, DWORD, REGSAM samDesired, void*, PHKEY result,
                    DWORD* disposition)
{
    // Most opens find the key in place: look first without taking the write lock.
    std::vector<Name> path;
    LONG rc = OpenExistingKey(key, subKey, samDesired, result, path);
    if (rc == ERROR_SUCCESS) {
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    // Only a missing key leads on to creation; a bad path, a dead handle or a database error ends
    // the call here.
    if (rc != ERROR_FILE_NOT_FOUND)
        return rc;

    std::int64_t found = 0;
    std::shared_ptr<HiveDb> hive;
    bool created = false;
    // The path is walked again from the start, since another process may have created parts of it
    // after the first look.
    rc = WithKey(key, KEY_CREATE_SUB_KEY, true, [&](KeyRef& ref, sqlite3* db) -> LONG {
        hive = ref.hive;
        std::int64_t id = ref.id;
        for (const Name& part : path) {
            std::int64_t child = FindChild(db, id, part.fold);
            if (child < 0) return ERROR_BADDB;
            // With only A present, the path A\B\C inserts B below A and then C below B. If every
            // part has appeared meanwhile, nothing is inserted and the key is reported as opened.
            if (child == 0) {
                Statement ins(db, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?)");
                ins.Bind(1, id).Bind(2, part.text).Bind(3, part.fold);
                if (int step = ins.Step(); step != SQLITE_DONE) return svreg::MapSqliteError(step);
                // The id column is the table's rowid. The value belongs to the connection, and the
                // hive's mutex keeps other threads from inserting on it in between.
                child = sqlite3_last_insert_rowid(db);
                created = true;
            }
            id = child;
        }
        found = id;
        return ERROR_SUCCESS;
    });
    // A handle is made only after the commit has succeeded; before that it could name a row that
    // is rolled back.
    if (rc != ERROR_SUCCESS)
        return rc;
    *result = NewHandle(hive, found, samDesired);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, PHKEY result, DWORD* disposition)
{
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result,
                          disposition);
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM samDesired, PHKEY result)
{
    std::vector<Name> path;
    return OpenExistingKey(key, subKey, samDesired, result, path);
}

LONG RegCloseKey(HKEY key)
{
    // Predefined handles own nothing, so closing them does nothing and may be repeated.
    if (PredefinedHive(key))
        return ERROR_SUCCESS;
    std::unique_ptr<KeyRef> closing;
    {
        HandleTable& table = Handles();
        std::lock_guard lock(table.mutex);
        auto it = table.open.find(key);
        if (key == nullptr || it == table.open.end())
            return ERROR_INVALID_HANDLE;
        closing = std::move(it->second);
        table.open.erase(it);
    }
    return ERROR_SUCCESS; // the connection reference drops outside the table lock
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    DWORD storedType = REG_NONE;
    std::vector<std::uint8_t> value;
    if (LONG rc = ReadValue(key, name, storedType, value); rc != ERROR_SUCCESS)
        return rc;
    // The type is delivered even when the data does not fit and ERROR_MORE_DATA follows.
    if (type) *type = storedType;
    return DeliverData(value, data, size);
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return RegQueryValueEx(key, name, type, data, size);
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    Name vn;
    if (LONG rc = ValueName(name, vn); rc != ERROR_SUCCESS)
        return rc;
    return WithKey(key, KEY_SET_VALUE, true, [&](KeyRef& ref, sqlite3* db) -> LONG {
        // Writing to an existing fold replaces type and data but keeps the row, and with it the
        // first spelling and the place in the enumeration.
        Statement st(db,
                     "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)"
                     " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
        st.Bind(1, ref.id).Bind(2, vn.text).Bind(3, vn.fold).Bind(4, std::int64_t{type}).BindBlob(5, data, size);
        int rc = st.Step();
        return rc == SQLITE_DONE ? ERROR_SUCCESS : svreg::MapSqliteError(rc);
    });
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return RegSetValueEx(key, name, type, data, size);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars)
{
    if (!name || !nameChars)
        return ERROR_INVALID_PARAMETER;
    return WithKey(key, KEY_ENUMERATE_SUB_KEYS, false, [&](KeyRef& ref, sqlite3* db) -> LONG {
        // Sorting by fold gives subkeys a repeatable order from one call to the next.
        Statement st(db, "SELECT name FROM keys WHERE parent=? ORDER BY fold LIMIT 1 OFFSET ?");
        if (LONG rc = StepToEntry(st, ref.id, index); rc != ERROR_SUCCESS) return rc;
        std::string text = st.Text(0);
        if (!NameFits(text, nameChars)) {
            *nameChars = static_cast<DWORD>(text.size() + 1);
            return ERROR_MORE_DATA;
        }
        DeliverName(text, name, nameChars);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD*, char* keyClass, DWORD* classChars,
                  void*)
{
    LONG rc = RegEnumKeyEx(key, index, name, nameChars);
    // Keys carry no class here, so an empty one is reported; the size test makes sure there is
    // room for the terminator.
    if (rc == ERROR_SUCCESS && keyClass && classChars && *classChars > 0) {
        keyClass[0] = '\0';
        *classChars = 0;
    }
    return rc;
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD* type, BYTE* data, DWORD* size)
{
    if (!name || !nameChars || (data && !size))
        return ERROR_INVALID_PARAMETER;
    return WithKey(key, KEY_QUERY_VALUE, false, [&](KeyRef& ref, sqlite3* db) -> LONG {
        // Values come in row order, not sorted by name as subkeys are.
        Statement st(db, "SELECT name, type, data FROM vals WHERE key=? ORDER BY rowid LIMIT 1 OFFSET ?");
        if (LONG rc = StepToEntry(st, ref.id, index); rc != ERROR_SUCCESS) return rc;
        std::string text = st.Text(0);
        if (type) *type = static_cast<DWORD>(st.Int(1));
        auto bytes = st.Bytes(2);
        bool nameFits = NameFits(text, nameChars);
        bool dataFits = !data || *size >= bytes;
        // Both fits are settled before anything is copied, so a caller never gets a name without
        // its data. After ERROR_MORE_DATA, size holds the bytes needed, while nameChars changes
        // only if the name was too long.
        if (!nameFits || !dataFits) {
            if (!nameFits) *nameChars = static_cast<DWORD>(text.size() + 1);
            if (size) *size = static_cast<DWORD>(bytes);
            return ERROR_MORE_DATA;
        }
        DeliverName(text, name, nameChars);
        if (data && bytes) std::memcpy(data, st.Blob(2), bytes);
        if (size) *size = static_cast<DWORD>(bytes);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameChars, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return RegEnumValue(key, index, name, nameChars, type, data, size);
}

LONG RegDeleteValue(HKEY key, const char* name)
{
    Name vn;
    if (LONG rc = ValueName(name, vn); rc != ERROR_SUCCESS)
        return rc;
    return WithKey(key, KEY_SET_VALUE, true, [&](KeyRef& ref, sqlite3* db) -> LONG {
        Statement st(db, "DELETE FROM vals WHERE key=? AND fold=?");
        st.Bind(1, ref.id).Bind(2, vn.fold);
        if (int rc = st.Step(); rc != SQLITE_DONE) return svreg::MapSqliteError(rc);
        // The delete statement succeeds even when it matches no row, so the change count tells
        // whether the value existed.
        return sqlite3_changes(db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegDeleteKey(HKEY key, const char* subKey)
{
    std::vector<Name> path;
    if (LONG rc = ParsePath(subKey, path); rc != ERROR_SUCCESS)
        return rc;
    // An empty path would mean the key behind the handle itself, which this call refuses to
    // delete.
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    return WithKey(key, 0, true, [&](KeyRef& ref, sqlite3* db) -> LONG {
        std::int64_t id = 0;
        if (LONG rc = Walk(db, ref.id, path, id); rc != ERROR_SUCCESS)
            return rc;
        // A key with subkeys is refused, so DeleteSubtree below removes just the one key and its
        // values.
        Statement children(db, "SELECT 1 FROM keys WHERE parent=? LIMIT 1");
        children.Bind(1, id);
        int step = children.Step();
        if (step == SQLITE_ROW) return ERROR_ACCESS_DENIED;
        if (step != SQLITE_DONE) return svreg::MapSqliteError(step);
        return DeleteSubtree(db, id, false);
    });
}

LONG RegDeleteTree(HKEY key, const char* subKey)
{
    std::vector<Name> path;
    if (LONG rc = ParsePath(subKey, path); rc != ERROR_SUCCESS)
        return rc;
    return WithKey(key, 0, true, [&](KeyRef& ref, sqlite3* db) -> LONG {
        std::int64_t id = 0;
        if (LONG rc = Walk(db, ref.id, path, id); rc != ERROR_SUCCESS)
            return rc;
        // With no subkey given, the key is emptied but kept: its handle stays usable, and a hive
        // never loses the root row that all its keys hang from.
        return DeleteSubtree(db, id, path.empty());
    });
}

LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classChars, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                     DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                     DWORD* securityDescriptor, void*)
{
    return WithKey(key, 0, false, [&](KeyRef& ref, sqlite3* db) -> LONG {
        // LENGTH of a text counts characters, so the cast makes it count bytes, as the enumeration
        // calls do: "é" gives 2. The terminator is not included, so a buffer needs one more. MAX
        // over no rows is NULL, hence the IFNULL.
        Statement k(db, "SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0) FROM keys WHERE parent=?");
        k.Bind(1, ref.id);
        if (int rc = k.Step(); rc != SQLITE_ROW) return svreg::MapSqliteError(rc);
        Statement v(db,
                    "SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0), IFNULL(MAX(LENGTH(data)), 0)"
                    " FROM vals WHERE key=?");
        v.Bind(1, ref.id);
        if (int rc = v.Step(); rc != SQLITE_ROW) return svreg::MapSqliteError(rc);
        if (keyClass && classChars && *classChars > 0) keyClass[0] = '\0';
        if (classChars) *classChars = 0;
        if (subKeys) *subKeys = static_cast<DWORD>(k.Int(0));
        if (maxSubKeyLen) *maxSubKeyLen = static_cast<DWORD>(k.Int(1));
        if (maxClassLen) *maxClassLen = 0;
        if (values) *values = static_cast<DWORD>(v.Int(0));
        if (maxValueNameLen) *maxValueNameLen = static_cast<DWORD>(v.Int(1));
        if (maxValueLen) *maxValueLen = static_cast<DWORD>(v.Int(2));
        if (securityDescriptor) *securityDescriptor = 0;
        return ERROR_SUCCESS;
    });
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values)
{
    return RegQueryInfoKey(key, nullptr, nullptr, nullptr, subKeys, nullptr, nullptr, values, nullptr, nullptr,
                           nullptr, nullptr);
}

LONG RegGetStringUtf8(HKEY key, const char* name, std::string& out)
{
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> value;
    if (LONG rc = ReadValue(key, name, type, value); rc != ERROR_SUCCESS)
        return rc;
    // Both string types are accepted; out is written only on success.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_UNSUPPORTED_TYPE;
    out = svreg::Utf16BytesToUtf8(value.data(), value.size());
    return ERROR_SUCCESS;
}

LONG RegSetStringUtf8(HKEY key, const char* name, std::string_view value, DWORD type)
{
    // Invalid UTF-8 is refused before conversion, so nothing is stored for it.
    if (!svreg::DecodeUtf8(value))
        return ERROR_INVALID_PARAMETER;
    std::vector<std::uint8_t> bytes = svreg::Utf8ToUtf16Bytes(value);
    // One UTF-16 zero unit ends a string, and REG_MULTI_SZ needs a second to end the list. "ab" as
    // REG_SZ is 4 bytes of text plus 2, so 6 are stored.
    bytes.insert(bytes.end(), type == REG_MULTI_SZ ? 4 : 2, 0);
    return RegSetValueEx(key, name, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Handles still open keep their own reference, so their connections outlive this call. A later
// call on a predefined key opens its hive again.
void RegFlushAndCloseStore() { svreg::CloseAllHives(); }
