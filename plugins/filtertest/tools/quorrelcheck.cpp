// quorrelcheck: asks the filter test server, in its own process, whether
// graph filters are usable, as any outside program would.
//   quorrelcheck {filter-clsid}...
// Creates "Quorrel.DXFilterTest" by ProgID through the local-server path,
// prints CheckFilter's answer for each filter, lets the object go and
// reports when the quorrel process ended. Exit status 0 when the server
// could be reached, 1 otherwise, 2 on a usage error.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "com/local_server.h"
#include "filtertest/DXFilterTest.h"

namespace {

const char* Meaning(HRESULT hr)
{
    if (hr == S_OK) return "usable";
    if (hr == S_FALSE) return "refuses to be tested";
    if (hr == E_FAIL) return "no pin takes the test types";
    if (hr == CO_E_CLASSSTRING) return "not a CLSID";
    if (hr == REGDB_E_CLASSNOTREG) return "not registered";
    if (hr == RPC_E_DISCONNECTED) return "the server died while trying it";
    if (hr == RPC_E_TIMEOUT) return "the server hung while trying it";
    return "failed";
}

// Milliseconds until the process ended (up to limitMs), or -1.
long WaitForExit(pid_t pid, int limitMs)
{
    const auto start = std::chrono::steady_clock::now();
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH ? 0 : -1;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, limitMs);
    ::close(fd);
    if (ready != 1)
        return -1;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorrelcheck {filter-clsid}...\n");
        return 2;
    }
    CoInitialize(nullptr);
    DXFilterTestRegisterMarshaler();
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID("Quorrel.DXFilterTest", &clsid);
    CComPtr<IDXFilterTest> test;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDXFilterTest, test.AsVoidOut());
    if (FAILED(hr)) {
        std::fprintf(stderr, "quorrelcheck: cannot create Quorrel.DXFilterTest: 0x%08X\n", static_cast<unsigned>(hr));
        CoUninitialize();
        return 1;
    }
    pid_t server = ComProxyServerProcessId(test);
    std::printf("quorrel runs as process %d\n", static_cast<int>(server));
    for (int i = 1; i < argc; ++i) {
        BSTR text = SysAllocString(argv[i]);
        const HRESULT answer = test->CheckFilter(text);
        SysFreeString(text);
        std::printf("%s: 0x%08X %s\n", argv[i], static_cast<unsigned>(answer), Meaning(answer));
        if (answer == RPC_E_DISCONNECTED || answer == RPC_E_TIMEOUT) {
            // That server is gone; the next filter gets a fresh one.
            test = nullptr;
            if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDXFilterTest,
                                           test.AsVoidOut()))) {
                server = ComProxyServerProcessId(test);
                std::printf("quorrel restarted as process %d\n", static_cast<int>(server));
            }
            if (!test)
                break;
        }
    }
    test = nullptr;
    const long ms = server > 0 ? WaitForExit(server, 10000) : -1;
    if (ms >= 0)
        std::printf("quorrel (process %d) ended %ld ms after the last object was released\n", static_cast<int>(server),
                    ms);
    else
        std::printf("quorrel (process %d) still runs\n", static_cast<int>(server));
    CoUninitialize();
    return 0;
}
