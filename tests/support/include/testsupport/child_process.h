#pragma once
// Starts the built editor as a child process with its own environment and
// waits for it or for files it makes, without sleeping: the waits block on
// the process's descriptor and on file-system events, with time-outs.
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

class ChildProcess {
public:
    // The editor binary of this build.
    static std::string EditorPath();

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the process when it still runs.
    ~ChildProcess();

    // env entries replace or add to this process's environment.
    bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
    // Another program (looked up in PATH); passFd, when not -1, is given to
    // the child as its descriptor 3.
    bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, int passFd = -1);
    // Waits up to timeoutMs for the end; true with the exit code when it ended.
    bool Wait(int timeoutMs, int* exitCode);
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // Everything the process wrote to its error stream (after it ended).
    std::string ErrorText() const;

private:
    pid_t m_pid = -1;
    int m_pidFd = -1;
    std::string m_errPath;
};

// Waits up to timeoutMs until a file named `name` appears in `folder`.
bool WaitForFile(const std::string& folder, const std::string& name, int timeoutMs);
