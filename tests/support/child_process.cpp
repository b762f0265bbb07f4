/*
 * Runs a program as a child with a merged environment, its error stream sent to a file and its
 * output discarded, and waits for its end or for a file to appear. StartProgram stores the pid and
 * a process descriptor, Wait polls that descriptor and reaps the child, and the destructor kills
 * and reaps whatever Wait has not. ErrorText reads the file back.
 */
#include "testsupport/child_process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/test_home.h"

extern char** environ;

std::string ChildProcess::EditorPath()
{
    const char* bin = std::getenv("SV_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/bin/sonavelle";
}

ChildProcess::~ChildProcess()
{
    // Wait sets the pid to -1 once it has reaped the child, so only a child not yet reaped is
    // signalled here, and its pid cannot have passed to another process.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

bool ChildProcess::Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    return StartProgram(EditorPath(), args, env);
}

bool ChildProcess::StartProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env, int passFd)
{
    static int serial = 0;
    // The pid and the serial keep the error files of several children, and of several test
    // programs sharing a home, apart.
    m_errPath = SvTestHome() + "/child-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".err";
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env)
        all[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : all)
        envText.push_back(k + "=" + v);
    // Both arrays point into the strings of envText and argText, so each text vector is filled
    // completely before its pointers are taken.
    std::vector<char*> envp, argv;
    for (std::string& s : envText)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    for (std::string& s : argText)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The duplicate does not carry the close-on-exec flag, so descriptor 3 stays open in the new
    // program even if passFd has that flag.
    if (passFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    int rc = posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        return false;
    }
    // A process descriptor becomes readable when the process ends, which lets Wait use poll with a
    // time-out. If opening it fails, m_pid stays set and the destructor still ends the child.
    m_pidFd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    return m_pidFd >= 0;
}

bool ChildProcess::Wait(int timeoutMs, int* exitCode)
{
    if (m_pid <= 0)
        return false;
    pollfd p{m_pidFd, POLLIN, 0};
    int n;
    do
        n = ::poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, 0) != m_pid)
        return false;
    // Once reaped, the pid may be reused, so it is forgotten. A child ended by a signal answers
    // 128 plus its number, as shells do: SIGKILL, 9, gives 137.
    m_pid = -1;
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::string ChildProcess::ErrorText() const
{
    std::ifstream in(m_errPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitForFile(const std::string& folder, const std::string& name, int timeoutMs)
{
    int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return false;
    // The watch is set before the first look, so a file that appears between the two still wakes
    // the poll.
    inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    bool found = std::filesystem::exists(folder + "/" + name);
    int left = timeoutMs;
    while (!found && left > 0) {
        pollfd p{fd, POLLIN, 0};
        auto before = std::chrono::steady_clock::now();
        if (::poll(&p, 1, left) <= 0)
            break;
        alignas(inotify_event) char buf[4096];
        // Reading only empties the queue. Other files in the folder raise events too, so the check
        // by name decides, and the time spent is taken off what is left.
        [[maybe_unused]] ssize_t got = ::read(fd, buf, sizeof(buf));
        found = std::filesystem::exists(folder + "/" + name);
        left -= int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count());
    }
    ::close(fd);
    return found;
}
