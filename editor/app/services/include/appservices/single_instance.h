#pragma once
// One editor per user and settings store.
//
// The first process takes a per-user lock file; while it holds it, later
// starts know an editor runs. Once its main window exists the first process
// listens on a Unix socket beside the lock; a later start connects to it,
// sends one request line and ends. The socket and the lock live in
// $XDG_RUNTIME_DIR (or the user's private temporary folder); both are named
// after the settings store, so separate stores (tests) do not meet. The
// listener answers only processes of the same user (peer credentials).
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "appservices/audio_handover.h"

class CSingleInstance {
public:
    // Requests understood by the running editor.
    static constexpr const char* kShow = "SHOW";         // bring the window to front
    static constexpr const char* kOpen = "OPEN";         // open "General"/"LastCmdLine"
    static constexpr const char* kQuit = "QUIT";         // close the program
    // Audio by value follows the line (audio_handover.h); answered "2".
    static constexpr const char* kHandover = "HANDOVER";

    // folder empty: the default runtime folder; name empty: one derived from
    // the settings folder.
    explicit CSingleInstance(std::string folder = {}, std::string name = {});
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Takes the lock: true when this process is the first; false when another
    // process holds it (or the lock file cannot be made safely). Without any
    // private folder for the lock every process counts as the first and
    // nobody listens.
    bool Acquire();
    bool IsOwner() const { return m_lockFd >= 0; }
    // Why the last Acquire failed when no other editor holds the lock (the
    // lock file could not be made or locked); empty when another holds it.
    const std::string& GetLockError() const { return m_strLockError; }

    // Starts answering requests on a thread of its own; onRequest runs on that
    // thread with the request word and answers whether it was accepted.
    // Only the lock's owner may listen.
    bool Listen(std::function<bool(const std::string&)> onRequest);
    // Where hand-overs of audio go; set before Listen. Each one is read on a
    // thread of its own (at most kMaxHandovers at once; more are answered
    // and closed unread) into a file in `folder` (empty: the user's
    // temporary folder); onAudio runs on that thread with each complete,
    // checked image and owns its file from then on. Without a receiver a
    // hand-over is answered and nothing is read.
    void SetAudioReceiver(std::function<void(ReceivedAudioHandover)> onAudio, std::string folder = {},
                          AudioHandoverLimits limits = {});
    static constexpr std::size_t kMaxHandovers = 2;

    // Stops the thread and removes the socket. Also done by the destructor;
    // waits for hand-overs being read (a stop ends their waits at once).
    void StopListening();

    // Sends a request to the running editor: true when it accepted it;
    // false when nobody listens or the request was refused.
    bool Send(const std::string& request) const;

    const std::string& SocketPath() const { return m_socketPath; }
    const std::string& LockPath() const { return m_lockPath; }

    // The request word in what a client sent (its first line, at most
    // kMaxRequestBytes before the newline), or empty when it is none of ours.
    static std::string RequestOf(std::string_view received);

    // A client has this long, from its connection, to send its request; at
    // most kMaxPendingClients are served at once (more are closed unread).
    static constexpr std::chrono::milliseconds kRequestDeadline{1000};
    static constexpr std::size_t kMaxPendingClients = 16;
    static constexpr std::size_t kMaxRequestBytes = 64;

    // How the listener learns the connecting process's user. Tests replace it;
    // SetPeerUidReader answers the previous reader.
    using PeerUidReader = std::function<bool(int fd, uid_t* uid)>;
    static PeerUidReader SetPeerUidReader(PeerUidReader reader);

    // $XDG_RUNTIME_DIR when it is a private folder of this user, else the
    // user's private temporary folder.
    static std::string DefaultFolder();

private:
    void Serve();
    // Takes over a client whose request line asked for a hand-over.
    void StartHandover(int fd, std::string prefix);
    void JoinFinishedHandovers(bool all);

    std::string m_socketPath;
    std::string m_lockPath;
    int m_lockFd = -1;
    bool m_bAlone = false;
    std::string m_strLockError;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::function<bool(const std::string&)> m_onRequest;
    std::function<void(ReceivedAudioHandover)> m_onAudio;
    std::string m_strAudioFolder;
    AudioHandoverLimits m_audioLimits;
    struct Handover {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::list<Handover> m_handovers; // touched by the serving thread only, and after it stopped
};

// How a connection to the editor's per-user socket came out.
enum class OwnListener { Connected, PathTooLong, NoSocket, NobodyListens, Foreign };
// Connects to the socket at `path` with send and receive limits of
// `timeoutSeconds`; the listener must run as this user, or nothing of ours
// reaches it. *fd is the connected socket, or -1 on any other outcome.
OwnListener ConnectToOwnListener(const std::string& path, int timeoutSeconds, int* fd);

// The whole command line as one text (each argument quoted, '"' and '\'
// escaped) and back. SplitCommandLine also reads unquoted words.
std::string JoinCommandLine(const std::vector<std::string>& args);
std::vector<std::string> SplitCommandLine(const std::string& text);
