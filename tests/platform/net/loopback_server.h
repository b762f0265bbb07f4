#pragma once
// The download tests' loopback HTTPS server (https_server.py beside this
// file) with a certificate made for it by openssl, started with posix_spawn
// and stopped by closing its input.
#include <string>

#include <sys/types.h>

class CLoopbackServer {
public:
    // folder: where the certificate and key go. https false: plain HTTP.
    explicit CLoopbackServer(const std::string& folder, bool https = true);
    ~CLoopbackServer();
    CLoopbackServer(const CLoopbackServer&) = delete;
    CLoopbackServer& operator=(const CLoopbackServer&) = delete;

    bool IsRunning() const { return m_port > 0; }
    int Port() const { return m_port; }
    // "https://127.0.0.1:<port>" (or http).
    std::string Base() const;
    const std::string& CaFile() const { return m_cert; }
    const std::string& Error() const { return m_error; }

    // The bytes the server sends for a body of n bytes, and their SHA-256.
    static std::string Body(std::size_t n);
    static std::string Sha256(const std::string& bytes);

private:
    std::string m_cert, m_key, m_error;
    bool m_https;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_port = 0;
};
