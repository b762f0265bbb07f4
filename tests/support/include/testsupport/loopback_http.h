#pragma once
// A small HTTP/1.0 server on 127.0.0.1 with a port of the system's choosing,
// for tests of network clients. Each request is answered by the test's
// handler on the server's thread; one connection at a time, closed after the
// reply. A handler may stall a request: the connection is then held open
// without a reply until the server is destroyed.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LoopbackRequest {
    std::string method;
    std::string target; // as on the request line: a path, or a whole URL for a proxy
    std::map<std::string, std::string> headers; // names in lower case
};

struct LoopbackReply {
    int status = 200;
    std::string body;
    bool stall = false;
};

class LoopbackHttpServer {
public:
    using Handler = std::function<LoopbackReply(const LoopbackRequest&)>;
    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_port; }
    std::vector<LoopbackRequest> Requests() const;

private:
    void Serve();
    Handler m_handler;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::vector<int> m_stalled;
    mutable std::mutex m_lock;
    std::vector<LoopbackRequest> m_requests;
    std::thread m_thread;
};
