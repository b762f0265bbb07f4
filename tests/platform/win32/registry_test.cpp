// The settings store: keys, values, enumeration order, sizes and result
// codes as the program's calls expect them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/test_home.h"
#include "win32/registry.h"

namespace {

// A key below HKEY_CURRENT_USER, deleted with its contents afterwards.
class TempKey {
public:
    // Creates the key or opens an existing one. The path is kept because the destructor deletes by
    // path, not through the handle.
    explicit TempKey(const std::string& path) : path_(path)
    {
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), &key_), ERROR_SUCCESS);
    }
    ~TempKey()
    {
        // The handle is closed before its key is deleted, so no open handle is left on a deleted
        // key.
        RegCloseKey(key_);
        RegDeleteTree(HKEY_CURRENT_USER, path_.c_str());
    }
    HKEY get() const { return key_; }

private:
    std::string path_;
    HKEY key_ = nullptr;
};

// Asks for index 0, 1, 2 and so on until a call fails. That failure must be the end-of-list code,
// so another error isn't mistaken for a short list.
std::vector<std::string> SubkeyNames(HKEY key)
{
    std::vector<std::string> names;
    char buf[300];
    for (DWORD i = 0;; ++i) {
        // The count goes in as the buffer size and comes back as the name length, so it is set
        // again on each pass. Otherwise, after "Alpha", the next call would be told that the
        // buffer holds 5 characters.
        DWORD chars = sizeof buf;
        LONG rc = RegEnumKeyEx(key, i, buf, &chars);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(buf, chars);
    }
    return names;
}

// Works like SubkeyNames, but over values. The three null arguments leave out type, data and data
// size, so just the name is fetched.
std::vector<std::string> ValueNames(HKEY key)
{
    std::vector<std::string> names;
    char buf[300];
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof buf;
        LONG rc = RegEnumValue(key, i, buf, &chars, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(buf, chars);
    }
    return names;
}

// A failed ASSERT returns from this helper only: the calling test is marked as failed but carries
// on with its next line.
void SetDword(HKEY key, const char* name, DWORD v)
{
    ASSERT_EQ(RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
}

} // namespace

TEST(Registry, KeysAreCaseInsensitiveAndKeepTheirCase)
{
    TempKey root("Software\\RegTest\\Case");
    HKEY created = nullptr;
    DWORD disposition = 0;
    // One call creates both levels of the path. The disposition tells whether the last one, Inner,
    // was new.
    ASSERT_EQ(RegCreateKeyEx(root.get(), "Mixed Case\\Inner", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, &created, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    SetDword(created, "Value", 5);
    RegCloseKey(created);

    HKEY again = nullptr;
    // Different case and a trailing backslash must still lead to the same key, which the
    // disposition and the value read below confirm.
    ASSERT_EQ(RegCreateKeyEx(root.get(), "MIXED case\\inner\\", 0, nullptr, 0, KEY_READ, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    DWORD v = 0, size = sizeof v, type = 0;
    EXPECT_EQ(RegQueryValueEx(again, "VALUE", &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 5u);
    RegCloseKey(again);
    // The spelling of the first creation stays: opening the key as "MIXED case" neither renamed it
    // nor added a second one.
    EXPECT_EQ(SubkeyNames(root.get()), std::vector<std::string>{"Mixed Case"});
}

TEST(Registry, ResultCodes)
{
    TempKey root("Software\\RegTest\\Codes");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(root.get(), "Missing\\Deeper", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegCreateKeyEx(root.get(), "\\Leading", &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyEx(root.get(), "Empty\\\\Part", &key), ERROR_BAD_PATHNAME);
    // Windows limits a key name to 255 characters, so 256 is the shortest length that must be
    // refused.
    EXPECT_EQ(RegCreateKeyEx(root.get(), std::string(256, 'k').c_str(), &key), ERROR_INVALID_PARAMETER);
    // 0xC3 opens a two-byte UTF-8 sequence, but the "(" after it is not a continuation byte, so
    // the name is malformed.
    EXPECT_EQ(RegCreateKeyEx(root.get(), "bad\xC3(utf8", &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(root.get(), "nothing", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(root.get(), "nothing"), ERROR_FILE_NOT_FOUND);

    // A closed handle, or a made-up one, is invalid.
    ASSERT_EQ(RegCreateKeyEx(root.get(), "Sub", &key), ERROR_SUCCESS);
    // The variable keeps the old handle after the close, which is what the next two handle checks
    // use.
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    DWORD v = 1;
    EXPECT_EQ(RegSetValueEx(key, "x", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryInfoKey(nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    // A predefined root was never opened by the caller, yet closing it is accepted.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    // A read-only handle refuses writes; the key may still be created through it.
    HKEY readOnly = nullptr;
    // The key doesn't exist yet. It is created through root, which can write, and KEY_READ limits
    // just the handle that comes back.
    ASSERT_EQ(RegCreateKeyEx(root.get(), "ReadOnly", 0, nullptr, 0, KEY_READ, nullptr, &readOnly, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(readOnly, "x", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    // Adding a subkey counts as writing to the parent, so a handle opened with KEY_READ refuses it
    // as it refused the value.
    EXPECT_EQ(RegCreateKeyEx(readOnly, "Child", &child), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);

    // A handle whose key was deleted says so.
    ASSERT_EQ(RegCreateKeyEx(root.get(), "Doomed", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(root.get(), "Doomed"), ERROR_SUCCESS);
    // The handle itself was not closed, so the code differs from ERROR_INVALID_HANDLE above, and
    // the handle still has to be closed.
    EXPECT_EQ(RegSetValueEx(key, "x", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

TEST(Registry, TextValuesCrossAsUtf16WithTerminator)
{
    TempKey root("Software\\RegTest\\Text");
    struct Case {
        const char* utf8;
        DWORD bytes; // UTF-16 bytes with the terminator
    };
    // Size is 2 x (UTF-16 units + 1). The third text has 5 units although it takes 7 bytes in
    // UTF-8, giving 12. The last has a surrogate pair, a space and a letter, 4 units, giving 10.
    // Its third neighbour's literal is split before the "e" because that letter would otherwise be
    // read as part of the hex escape.
    const Case cases[] = {
        {"", 2}, {"Hello", 12}, {"Gr\xC3\xBC\xC3\x9F" "e", 12}, {"\xE2\x82\xAC", 4}, {"\xF0\x9F\x8E\xB5 A", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        ASSERT_EQ(RegSetStringUtf8(root.get(), "text", c.utf8), ERROR_SUCCESS);
        DWORD type = 0, size = 0;
        // With no buffer, the call reports just the type and the needed size, which is then used
        // to allocate.
        ASSERT_EQ(RegQueryValueEx(root.get(), "text", &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(size, c.bytes);
        // Four extra bytes filled with 0xEE follow the value. The first of them must survive the
        // read, while the two bytes before it must be the zero terminator.
        std::vector<BYTE> data(size + 4, 0xEE);
        DWORD got = size;
        ASSERT_EQ(RegQueryValueEx(root.get(), "text", &type, data.data(), &got), ERROR_SUCCESS);
        EXPECT_EQ(got, c.bytes);
        EXPECT_EQ(data[got - 2], 0);
        EXPECT_EQ(data[got - 1], 0);
        EXPECT_EQ(data[got], 0xEE) << "wrote past the value";
        std::string back;
        ASSERT_EQ(RegGetStringUtf8(root.get(), "text", back), ERROR_SUCCESS);
        EXPECT_EQ(back, c.utf8);
    }

    // "Hello" as the program writes it: wide text, 12 bytes.
    const BYTE hello[] = {'H', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, 0, 0};
    ASSERT_EQ(RegSetValueEx(root.get(), "wide", REG_SZ, hello, sizeof hello), ERROR_SUCCESS);
    BYTE small[10];
    std::fill(std::begin(small), std::end(small), 0xEE);
    DWORD size = sizeof small, type = 0;
    // Ten bytes are two short of the twelve stored. The call still reports the type and the full
    // size, so a caller can allocate and retry.
    EXPECT_EQ(RegQueryValueEx(root.get(), "wide", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(small[0], 0xEE) << "nothing is copied when the buffer is short";
    // A buffer without a size pointer is refused, since the call couldn't know how much fits.
    EXPECT_EQ(RegQueryValueEx(root.get(), "wide", &type, small, nullptr), ERROR_INVALID_PARAMETER);
    std::string text;
    EXPECT_EQ(RegGetStringUtf8(root.get(), "wide", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "Hello");

    SetDword(root.get(), "number", 1);
    // Filled beforehand to show that a failed read leaves the caller's string as it was.
    text = "kept";
    EXPECT_EQ(RegGetStringUtf8(root.get(), "number", text), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(text, "kept");

    // The length is given because the literal contains a zero byte that would end it early. Its 4
    // units plus a string terminator and a list terminator make 6 units, or 12 bytes.
    ASSERT_EQ(RegSetStringUtf8(root.get(), "multi", std::string_view("a\0bc", 4), REG_MULTI_SZ), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueEx(root.get(), "multi", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(size, 12u); // a\0 b c\0 \0
}

TEST(Registry, EnumerationOrder)
{
    TempKey root("Software\\RegTest\\Order");
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "Zulu", "delta"}) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyEx(root.get(), name, &k), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    // Keys come back sorted without regard to case, not in creation order. Plain byte order would
    // put "ALPHA2" before "Alpha" and "Zulu" before "beta".
    EXPECT_EQ(SubkeyNames(root.get()), (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "delta", "gamma", "Zulu"}));

    for (const char* name : {"zeta", "Alpha", "", "mid"})
        SetDword(root.get(), name, 1);
    SetDword(root.get(), "ALPHA", 2); // replacing keeps the place and the first spelling
    // Unlike keys, values come back in the order in which they were first set.
    EXPECT_EQ(ValueNames(root.get()), (std::vector<std::string>{"zeta", "Alpha", "", "mid"}));
    ASSERT_EQ(RegDeleteValue(root.get(), "Alpha"), ERROR_SUCCESS);
    // After the delete this is a new value, so it goes to the end and takes the new spelling.
    SetDword(root.get(), "alpha", 3);
    EXPECT_EQ(ValueNames(root.get()), (std::vector<std::string>{"zeta", "", "mid", "alpha"}));

    // Short buffers: the needed size is reported and the same index works again.
    char name[4];
    DWORD chars = sizeof name;
    // Index 1 is "ALPHA2": 6 characters and a terminator make the 7 reported, against a buffer of
    // 4.
    EXPECT_EQ(RegEnumKeyEx(root.get(), 1, name, &chars), ERROR_MORE_DATA);
    EXPECT_EQ(chars, 7u);
    BYTE data[2];
    DWORD size = sizeof data, type = 0;
    // The call before left 7 in here, so the real buffer size has to be put back.
    chars = sizeof name;
    // Both buffers are too short: "zeta" needs 5 characters with its terminator, and the DWORD
    // needs 4 bytes where there are 2.
    EXPECT_EQ(RegEnumValue(root.get(), 0, name, &chars, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, REG_DWORD);
    // Six keys have the indexes 0 to 5 and four values 0 to 3, so these are the first indexes past
    // the end.
    EXPECT_EQ(RegEnumKeyEx(root.get(), 6, name, &chars), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValue(root.get(), 4, name, &chars, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    DWORD subKeys = 0, values = 0, maxSub = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(root.get(), nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName,
                              &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 6u);
    // The longest names are counted without a terminator: 6 for "ALPHA2" and, below, 5 for
    // "alpha". The enumeration above counted 7 for the same key.
    EXPECT_EQ(maxSub, 6u);
    EXPECT_EQ(values, 4u);
    EXPECT_EQ(maxName, 5u);
    EXPECT_EQ(maxData, 4u);
}

TEST(Registry, DeleteKeyAndTree)
{
    TempKey root("Software\\RegTest\\Delete");
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root.get(), "Tree\\A\\Deep", &k), ERROR_SUCCESS);
    SetDword(k, "v", 1);
    RegCloseKey(k);
    ASSERT_EQ(RegCreateKeyEx(root.get(), "Tree\\B", &k), ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(RegCreateKeyEx(root.get(), "Keep", &k), ERROR_SUCCESS);
    RegCloseKey(k);

    EXPECT_EQ(RegDeleteKey(root.get(), "Tree"), ERROR_ACCESS_DENIED) << "a key with subkeys needs the tree call";
    // The lower-case spelling must find "Tree" and take both branches below it, including the
    // value under Deep.
    EXPECT_EQ(RegDeleteTree(root.get(), "tree"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(root.get(), "Tree\\A\\Deep", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // A second delete finds nothing and says so, rather than reporting success.
    EXPECT_EQ(RegDeleteTree(root.get(), "Tree"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SubkeyNames(root.get()), std::vector<std::string>{"Keep"});

    // A null subkey empties the key but keeps it.
    SetDword(root.get(), "own", 1);
    EXPECT_EQ(RegDeleteTree(root.get(), nullptr), ERROR_SUCCESS);
    // Started at 9 so that the zeros checked below must have been written by the call.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKey(root.get(), &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);

    // A recreated key of the same name starts empty.
    ASSERT_EQ(RegCreateKeyEx(root.get(), "Tree\\A\\Deep", &k), ERROR_SUCCESS);
    // Deep held a "v" before its tree was deleted. Finding it here would mean that the delete left
    // values behind for the next key of that path.
    EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
}

TEST(Registry, StoreLivesInTheSettingsFolder)
{
    // The test doesn't make this folder itself. Creating the key is what has to bring it and the
    // store file into being.
    const std::string folder = SvTestHome() + "/other/settings";
    setenv("SONAVELLE_HOME", folder.c_str(), 1);
    HKEY k = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Elsewhere", &k);
    // The variable is restored before the result is asserted, because a failed ASSERT leaves the
    // test at once and later tests would then use this folder.
    setenv("SONAVELLE_HOME", SvTestHome().c_str(), 1);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    // The open handle stays on the store it was opened in.
    SetDword(k, "v", 1);
    RegCloseKey(k);

    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(stat((folder + "/hklm.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it names the code classes load
    // With the variable back at the usual home, the same path is looked up in another store, where
    // the key was not created.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Elsewhere", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, ADeletedValueLeavesNoCopyInTheStoreFiles)
{
    const std::string folder = SvTestHome() + "/scrub/settings";
    setenv("SONAVELLE_HOME", folder.c_str(), 1);
    const std::string secret = "zq7-secret-that-must-go-zq7";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Scrub", &k), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(k, "ProxyPassword", REG_SZ, reinterpret_cast<const BYTE*>(secret.c_str()),
                            DWORD(secret.size() + 1)),
              ERROR_SUCCESS);
    // Without this step the value might exist only in the journal, and the delete would not be
    // tested against a copy in the main file.
    RegFlushAndCloseStore(); // the value reaches the main file
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Scrub", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValue(k, "ProxyPassword"), ERROR_SUCCESS);
    RegCloseKey(k);
    // Closes the store again so that the delete has reached the files before they are read as raw
    // bytes.
    RegFlushAndCloseStore();
    setenv("SONAVELLE_HOME", SvTestHome().c_str(), 1);

    for (const char* name : {"/hkcu.db", "/hkcu.db-wal"}) {
        // A file that doesn't exist reads as an empty string and passes, which suits the journal
        // once the store has been closed.
        std::ifstream in(folder + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(secret), std::string::npos) << name;
    }
}

TEST(Registry, AWiderStoreFileIsNarrowedToItsOwner)
{
    const std::string folder = SvTestHome() + "/wide/settings";
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    // Both files exist beforehand, so the store can't set their mode by creating them. The
    // explicit chmod is needed because the umask could narrow the mode that ofstream asks for.
    for (const char* name : {"/hkcu.db", "/hkcu.db-wal"}) {
        const std::string path = folder + name;
        std::ofstream(path).close();
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    }
    setenv("SONAVELLE_HOME", folder.c_str(), 1);
    HKEY k = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Narrow", &k);
    setenv("SONAVELLE_HOME", SvTestHome().c_str(), 1);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    SetDword(k, "v", 1);
    RegCloseKey(k);
    // The handle is closed but the store is not, so the journal is still there to be checked
    // beside the main file.
    for (const char* name : {"/hkcu.db", "/hkcu.db-wal"}) {
        struct stat st {};
        ASSERT_EQ(stat((folder + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST(Registry, DamagedStoreIsReportedAndLeftAlone)
{
    static int runs = 0; // a repeated run gets a folder of its own
    const std::string folder = SvTestHome() + "/damaged." + std::to_string(++runs);
    // mkdir fails if the folder exists, which is why each run within the process takes a new
    // number.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string junk(4096, 'x');
    // The temporary stream is closed at the end of this statement, so all 4096 bytes are in the
    // file before the store opens it.
    std::ofstream(folder + "/hkcu.db", std::ios::binary) << junk;

    setenv("SONAVELLE_HOME", folder.c_str(), 1);
    HKEY k = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\X", &k);
    setenv("SONAVELLE_HOME", SvTestHome().c_str(), 1);
    EXPECT_EQ(rc, ERROR_BADDB);
    EXPECT_EQ(k, nullptr);
    std::ifstream in(folder + "/hkcu.db", std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole content is compared, so a store that was repaired, emptied or replaced by a new
    // one would fail here.
    EXPECT_EQ(after, junk);
}

TEST(Registry, FlushAndCloseLeavesNoJournalAndTheStoreStillWorks)
{
    const std::string wal = SvTestHome() + "/hkcu.db-wal";
    {
        // The inner scope closes and deletes the key before the journal is checked, so no handle
        // from this test is open at the flush.
        TempKey key("Software\\FlushTest");
        SetDword(key.get(), "kept", 7);
    }
    struct stat st{};
    // The journal must exist before the flush, or its absence afterwards would prove nothing.
    ASSERT_EQ(stat(wal.c_str(), &st), 0) << "the store writes through its journal";
    RegFlushAndCloseStore();
    // A non-zero result means that stat failed, here because the file is gone.
    EXPECT_NE(stat(wal.c_str(), &st), 0) << "a journal was left beside the store";

    // The next call opens the store again and finds what was written.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\FlushTest2", &key), ERROR_SUCCESS);
    SetDword(key, "again", 9);
    DWORD value = 0, size = 4, type = 0;
    EXPECT_EQ(RegQueryValueEx(key, "again", &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 9u);
    RegCloseKey(key);
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\FlushTest2");
}
