#pragma once
// Local servers: classes served by a program of their own, reached from other
// processes of the same user.
//
// Client side. CoCreateInstance / CoGetClassObject with CLSCTX_LOCAL_SERVER,
// when no in-process server answers, reads the default value of
// CLSID\{clsid}\LocalServer32 (user classes first). It names the program,
// usually in quotation marks; the path must be absolute (anything else is
// REGDB_E_CLASSNOTREG: nothing is searched for). The runtime connects to the
// class's socket; when no server listens there it starts the program with
// argv {path, "-Embedding"} (posix_spawn, never a shell) and waits until it
// has registered its class object. Each socket lives in the per-user runtime
// folder ($XDG_RUNTIME_DIR when it is private, else the user's private
// temporary folder), mode 0600; both ends check that the peer runs as the
// same user (SO_PEERCRED).
//
// What the client gets is a proxy: its calls travel over the socket, one at
// a time per activation, and wait for the answer at most the call time-out.
// A server that dies mid-call answers RPC_E_DISCONNECTED; one that does not
// answer in time is ended (it is taken to hang) and the call answers
// RPC_E_TIMEOUT. Later calls on proxies of a lost server answer
// RPC_E_DISCONNECTED; the next activation starts a fresh server. Only
// interfaces with a registered marshaler (com/marshal.h) cross: IUnknown,
// IClassFactory, IDispatch, and what servers add.
//
// Server side. The program registers its class objects with
// CoRegisterClassObject(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE), then runs
// CoRunServerMessageLoop on its main thread: activation requests and every
// call are delivered on that thread, one after the other. A client that
// stops mid-request or stops reading its answers holds up no other client:
// it is dropped when its own deadline passes (a request begun must arrive
// whole within 10 s, its waiting answers must move on within 10 s). Each object handed
// to a client and each client lock counts in the server-process count
// (CoAddRefServerProcess); when the count falls back to 0 the class objects
// stop taking activations (new clients start a fresh server) and the handler
// set with CoSetServerProcessReleasedHandler runs: the program then ends its
// loop with CoPostServerQuit. A client that goes away releases what it held.
#include <functional>
#include <sys/types.h>

#include "com/com.h"

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108u);
inline constexpr HRESULT RPC_E_SERVERFAULT = MakeHResult(0x80010105u);
inline constexpr HRESULT RPC_E_INVALID_DATA = MakeHResult(0x8001010Fu);
inline constexpr HRESULT RPC_E_TIMEOUT = MakeHResult(0x8001011Fu);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHResult(0x80080005u);
inline constexpr HRESULT CO_E_SERVER_STOPPING = MakeHResult(0x80080008u);

// The switch a local server is started with by activation.
inline constexpr const char* kComEmbeddingSwitch = "-Embedding";

// --- client ---

// Time limits in milliseconds: for starting a server until it has registered
// its class object, and for one call's answer. Process-wide; the defaults
// are 30000 each. Tests shorten them.
void CoSetLocalServerTimeouts(DWORD activationMs, DWORD callMs);

// The class object of a local server (what CoGetClassObject does for
// CLSCTX_LOCAL_SERVER). Called by the runtime; exposed for the tests.
HRESULT ComLocalServerGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

// The process id of the server behind a proxy; 0 for an object of this
// process or a proxy whose server is gone.
pid_t ComProxyServerProcessId(IUnknown* object);

// --- server ---

// Makes a class object reachable from other processes (clsctx holds
// CLSCTX_LOCAL_SERVER; CLSCTX_INPROC_SERVER also registers it for this
// process). flags: REGCLS_MULTIPLEUSE (one object serves every activation);
// other flags answer E_INVALIDARG. CO_E_OBJISREG when a running server
// already serves the class for this user and store. *cookie names the
// registration for CoRevokeClassObject.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsctx, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// The server-process count; each answers the new count. At 0 the released
// handler runs (on the thread that released).
ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();
void CoSetServerProcessReleasedHandler(std::function<void()> handler);

// Delivers activation requests and calls on the calling thread until
// CoPostServerQuit; then drops every client connection (releasing what
// the clients held). S_OK, or the error that stopped the loop.
HRESULT CoRunServerMessageLoop();
// Ends the loop; any thread, also before the loop runs.
void CoPostServerQuit();
