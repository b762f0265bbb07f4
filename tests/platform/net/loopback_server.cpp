/*
 * Runs a Python server as a child process for the lifetime of one object and learns its port from
 * the first line it prints. The constructor goes through certificate, pipes, child and port in
 * that order; a step that fails leaves a message in m_error and no positive m_port, so IsRunning()
 * stays false and nothing is thrown. The write end of the child's standard input stays open in
 * m_in until the destructor closes it and reaps the child.
 */
#include "loopback_server.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string SourceDir()
{
    const char* dir = std::getenv("SV_SOURCE_DIR");
    return dir ? dir : ".";
}

bool Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

CLoopbackServer::CLoopbackServer(const std::string& folder, bool https)
    : m_cert(folder + "/server-cert.pem"), m_key(folder + "/server-key.pem"), m_https(https)
{
    // The certificate signs itself, so CaFile() can hand out the same file as the trust root. The
    // address is in subjectAltName because TLS clients match an IP address there.
    if (https && !Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", m_key, "-out", m_cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1"})) {
        m_error = "openssl could not make a certificate";
        return;
    }
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other children; a stray copy of in[1] would hold the
    // server's input open. The dup2 copies on 0 and 1 do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        m_error = "no pipes";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = SourceDir() + "/tests/platform/net/https_server.py";
    std::vector<std::string> args = {"python3", script, m_cert, m_key};
    if (!https)
        args.push_back("--http");
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends, or the read below would never see end of file when
    // the server dies early.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    if (rc != 0) {
        // A failed spawn leaves the pid unspecified, and the destructor signals any positive one.
        m_pid = -1;
        close(out[0]);
        m_error = "python3 could not be started";
        return;
    }
    // The first line is the port.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The 30 seconds limit each wait for data, not the whole start.
    while (line.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
        char buf[64];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, size_t(n));
    }
    close(out[0]);
    // Empty or non-numeric text gives 0, which counts as a failed start.
    m_port = std::atoi(line.c_str());
    if (m_port <= 0)
        m_error = "the server did not start";
}

CLoopbackServer::~CLoopbackServer()
{
    if (m_in >= 0)
        close(m_in);
    if (m_pid > 0) {
        // Closing its input ends it; a server that holds on is stopped.
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::string CLoopbackServer::Base() const
{
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string CLoopbackServer::Body(std::size_t n)
{
    std::string out(n, '\0');
    // Offsets 0, 1 and 36 give 3, 10 and 4 (255 % 251). The inner modulo only keeps the product
    // small: 251 * 7 is a multiple of the 251-byte period.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = char(((i % (251 * 7)) * 7 + 3) % 251);
    return out;
}

std::string CLoopbackServer::Sha256(const std::string& bytes)
{
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = hex;
    g_free(hex);
    return out;
}
