/*
 * Runs a small HTTP server on one thread, which the constructor starts last and the destructor
 * ends. That thread accepts a connection, reads and parses its headers, logs the request, and only
 * then asks the handler for the reply. Both of its polls also watch the read end of a pipe, so the
 * destructor can interrupt a wait for a connection or for request bytes. The request log can be
 * read by the test while the thread runs, so the mutex guards it.
 */
#include "testsupport/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free port, which getsockname reads back below. If any set-up
    // step fails, no thread starts and Port() stays 0.
    addr.sin_port = 0;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listen, 8) != 0 || pipe(m_wake) != 0)
        return;
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The byte is never read, so the pipe stays readable and whichever poll the thread reaches
    // next sees it.
    if (m_wake[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] ssize_t n = write(m_wake[1], &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    // The thread appends to this list without the lock, so it is touched here only after the join.
    for (int fd : m_stalled)
        close(fd);
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            close(fd);
}

std::vector<LoopbackRequest> LoopbackHttpServer::Requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

void LoopbackHttpServer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        const int conn = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        std::string head;
        char buffer[4096];
        bool woken = false;
        // Headers may arrive in pieces, so reading goes on until the blank line. If the client
        // closes early, what came so far is still parsed and answered.
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd p[2] = {{conn, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            poll(p, 2, -1);
            if (p[1].revents) {
                woken = true;
                break;
            }
            const ssize_t n = read(conn, buffer, sizeof buffer);
            if (n <= 0)
                break;
            head.append(buffer, size_t(n));
        }
        if (woken) {
            close(conn);
            return;
        }
        LoopbackRequest request;
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const size_t s1 = first.find(' ');
        const size_t s2 = first.find(' ', s1 + 1);
        request.method = first.substr(0, s1);
        // For "GET /a HTTP/1.0", s1 is 3 and s2 is 6, so two characters from index 4 give "/a".
        // Without a second space the length is huge and substr stops at the line's end.
        request.target = s1 == std::string::npos ? "" : first.substr(s1 + 1, s2 - s1 - 1);
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            const size_t end = head.find("\r\n", pos);
            const std::string line = head.substr(pos, end - pos);
            if (line.empty())
                break;
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value[0] == ' ')
                    value.erase(0, 1);
                // A header sent twice keeps its last value.
                request.headers[name] = value;
            }
            pos = end == std::string::npos ? head.size() : end + 2;
        }
        {
            std::lock_guard lock(m_lock);
            m_requests.push_back(request);
        }
        const LoopbackReply reply = m_handler(request);
        if (reply.stall) {
            m_stalled.push_back(conn);
            continue;
        }
        const std::string text = "HTTP/1.0 " + std::to_string(reply.status) +
                                 " Reply\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: " +
                                 std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        size_t sent = 0;
        while (sent < text.size()) {
            // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client
            // that hung up into an error here instead of a SIGPIPE that would end the test
            // process.
            const ssize_t n = send(conn, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        shutdown(conn, SHUT_WR);
        close(conn);
    }
}
