// Several writers at once, in other processes and other threads: nothing is
// lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "testsupport/killed_child.h"
#include "win32/registry.h"

namespace {

// Both tests that count the shared key derive their totals from this: two writers must leave 2 x
// 150 = 300 values and three writers 450.
constexpr int kValuesPerWriter = 150;

// Writes kValuesPerWriter values named <prefix><i>, each in its own call;
// the number of failed calls.
int WriteValues(const std::string& prefix)
{
    // A pass adds at most one failure: if the key can't be opened, the write is skipped and the
    // loop goes on with the next name.
    int failures = 0;
    for (int i = 0; i < kValuesPerWriter; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\RegTest\\Shared", &key) != ERROR_SUCCESS) {
            ++failures;
            continue;
        }
        DWORD v = static_cast<DWORD>(i);
        std::string name = prefix + std::to_string(i);
        if (RegSetValueEx(key, name.c_str(), REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) != ERROR_SUCCESS)
            ++failures;
        RegCloseKey(key);
    }
    return failures;
}

// Counts whatever the key holds, whoever wrote it, so the totals hold only because each test
// deletes the shared key before its writers start.
DWORD CountValues()
{
    HKEY key = nullptr;
    DWORD values = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\RegTest\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
    RegCloseKey(key);
    return values;
}

} // namespace

TEST(RegistryConcurrency, TwoProcessesWritingAtOnceLoseNothing)
{
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\RegTest\\Shared");
    // Touch the store first so the child inherits an open connection it must not use.
    ASSERT_EQ(WriteValues("warmup"), 0);
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\RegTest\\Shared");

    // The pipe is a starting gate: the child blocks in read until the parent sends one byte, so
    // the two loops begin at nearly the same moment.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the child's own copy of the write end closed, a parent that dies early gives end of
        // file here, and the child exits with 3 instead of waiting for ever.
        close(start[1]);
        char go = 0;
        if (read(start[0], &go, 1) != 1)
            _exit(3);
        // _exit skips the exit handlers and static destructors inherited from the parent. Status 1
        // means that at least one write failed.
        _exit(WriteValues("child") == 0 ? 0 : 1);
    }
    close(start[0]);
    ASSERT_EQ(write(start[1], "g", 1), 1);
    close(start[1]);
    int parentFailures = WriteValues("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(parentFailures, 0);
    // The prefixes differ, so no writer replaces the other's names and a lost write shows as a
    // count below 300.
    EXPECT_EQ(CountValues(), 2u * kValuesPerWriter);
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\RegTest\\Shared");
}

TEST(RegistryConcurrency, ThreadsWritingAtOnceLoseNothing)
{
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\RegTest\\Shared");
    std::vector<std::thread> threads;
    // Each thread stores into its own element, so no lock is needed, and a slot still at -1 would
    // show a thread that never reported.
    std::vector<int> failures(3, -1);
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t, &failures] { failures[t] = WriteValues("t" + std::to_string(t) + "_"); });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(CountValues(), 3u * kValuesPerWriter);
    RegDeleteTree(HKEY_CURRENT_USER, "Software\\RegTest\\Shared");
}

TEST(RegistryConcurrency, WriterKilledMidWayLeavesWholeValues)
{
    const char* path = "Software\\RegTest\\Crash";
    RegDeleteTree(HKEY_CURRENT_USER, path);
    constexpr int kBeforeSignal = 40;
    constexpr DWORD kSize = 1024;
    // The child has written kBeforeSignal values when it tells, and goes on.
    ASSERT_TRUE(svtest::KillChildWhenReady([&](const std::function<void()>& ready) {
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS)
            return;
        std::vector<BYTE> data(kSize);
        for (int i = 0;; ++i) {
            // Byte b of value i is (i + b) modulo 256, so value 3 starts 3, 4, 5. A torn value, or
            // one stored under another's name, breaks the pattern.
            for (DWORD b = 0; b < kSize; ++b)
                data[b] = static_cast<BYTE>(i + b);
            std::string name = "v" + std::to_string(i);
            if (RegSetValueEx(key, name.c_str(), REG_BINARY, data.data(), kSize) != ERROR_SUCCESS)
                return;
            if (i + 1 == kBeforeSignal)
                ready();
        }
    }));

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
    // The child keeps writing until the kill arrives, so 40 is a lower limit and the exact count
    // depends on timing.
    EXPECT_GE(values, static_cast<DWORD>(kBeforeSignal));
    // The spare byte lets a value that is one byte too long come back with its size, 1025, for the
    // check below.
    std::vector<BYTE> data(kSize + 1);
    // The child wrote v0, v1 and so on in order, so the count also gives the names: a gap makes
    // the query fail.
    for (DWORD i = 0; i < values; ++i) {
        std::string name = "v" + std::to_string(i);
        DWORD size = static_cast<DWORD>(data.size()), type = 0;
        ASSERT_EQ(RegQueryValueEx(key, name.c_str(), &type, data.data(), &size), ERROR_SUCCESS) << name;
        ASSERT_EQ(size, kSize) << name;
        for (DWORD b = 0; b < kSize; ++b)
            ASSERT_EQ(data[b], static_cast<BYTE>(i + b)) << name;
    }
    RegCloseKey(key);
    RegDeleteTree(HKEY_CURRENT_USER, path);
}
