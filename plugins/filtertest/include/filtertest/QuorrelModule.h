#pragma once
// CQuorrelModule: Quorrel's command line and its registration.
//
// Switches are words after "-" or "/" anywhere on the command line, compared
// without regard to case; the first one recognised decides:
//   RegServer / UnregServer                 the machine's classes (HKEY_CLASSES_ROOT)
//   RegServerPerUser / UnregServerPerUser   the user's classes
// anything else (the embedding switch included) runs the server.
//
// Registration writes the AppID script (AppID\{appid} = "Quorrel" and
// AppID\Quorrel.EXE with the named value AppID), the class (both ProgIDs,
// CLSID\{clsid} with LocalServer32 = "<exe path>" in quotation marks) and
// the type library. A step that fails removes what the registration wrote
// before it (the AppID key itself stays), and its HRESULT is answered.
// Unregistering removes the class, the type library, then the AppID script.
#include <string>

#include "com/server.h"

enum class QuorrelAction { RunServer, RegServer, UnregServer, RegServerPerUser, UnregServerPerUser };

// The action the arguments (argv[1..]) ask for.
QuorrelAction ParseQuorrelCommandLine(int argc, const char* const* argv);

// The process exit status for an HRESULT: its low byte, which is all a
// parent sees; a failure whose low byte is 0 gives 1 so that it never
// reads as success. S_OK gives 0.
int QuorrelExitCode(HRESULT hr);

class CQuorrelModule {
public:
    // exePath: the absolute path of the quorrel program, as registered.
    explicit CQuorrelModule(std::string exePath) : m_exePath(std::move(exePath)) {}

    HRESULT RegisterServer(ComRegScope scope);
    HRESULT UnregisterServer(ComRegScope scope);

    // Serves CDXFilterTest to other processes until the last client lets go:
    // registers the class object (many clients, one object), starts the
    // shutdown monitor (a thread waiting on an auto-reset event that is set
    // when the server-process count falls to 0; it ends the loop), runs the
    // main thread's message loop, where every call runs, then revokes the
    // class object and waits lingerMs before it returns. S_OK, or the error
    // of a step that failed (the class object's registration, the loop).
    HRESULT RunServer(DWORD lingerMs = kLingerMs);

    // How long the program stays after its last client let go.
    static constexpr DWORD kLingerMs = 1000;

    // The server as it is registered (AppID script, class, type library).
    static ComServerInfo Server();

private:
    std::string m_exePath;
};
