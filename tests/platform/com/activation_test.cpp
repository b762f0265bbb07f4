// Activation of a local server program that starts but can never be
// reached: the activation fails and leaves none of the servers it started
// running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "com/com.h"
#include "com/local_server.h"
#include "com/server.h"
#include "win32/registry.h"

namespace {

constexpr int kGenerousMs = 60000;

const CLSID kUnreachableClass = MakeGuid("{3C8E2F50-7A1B-4D6C-9E2F-5B0A8C7D6E14}");

TEST(ComLocalActivation, AFailedActivationEndsTheServersItStarted)
{
    const std::string key = "Software\\Classes\\CLSID\\" + GuidToString(kUnreachableClass) + "\\LocalServer32";
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CURRENT_USER, key.c_str(), &h));
    ASSERT_EQ(ERROR_SUCCESS, RegSetStringUtf8(h, nullptr, std::string("\"") + SV_TEST_UNREACHABLE_SERVER_PATH + "\""));
    RegCloseKey(h);

    // Every server started inherits the write end of this pipe; its read
    // end sees the end of the file once all of them have ended.
    int lifeline[2];
    ASSERT_EQ(0, ::pipe(lifeline));
    ::fcntl(lifeline[0], F_SETFD, FD_CLOEXEC);
    ::setenv("SV_TEST_LIFELINE_FD", std::to_string(lifeline[1]).c_str(), 1);

    CComPtr<IUnknown> object;
    EXPECT_EQ(CO_E_SERVER_EXEC_FAILURE,
              CoCreateInstance(kUnreachableClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.AsVoidOut()));
    EXPECT_FALSE(object);
    ::close(lifeline[1]);
    ::unsetenv("SV_TEST_LIFELINE_FD");

    pollfd p{lifeline[0], POLLIN, 0};
    char byte = 0;
    const bool allEnded = ::poll(&p, 1, kGenerousMs) == 1 && ::read(lifeline[0], &byte, 1) == 0;
    EXPECT_TRUE(allEnded) << "a server the activation started is still running";
    ::close(lifeline[0]); // lets any left go
    ComUnregisterServerClass(kUnreachableClass, ComRegScope::User);
}

} // namespace
