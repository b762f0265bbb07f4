#pragma once
// Starting helper programs without a shell, with this process's environment
// and standard streams.
#include <string>
#include <vector>

// Runs a program (argv[0], looked up in PATH) and waits until it ends. Its
// exit status; -1 when it could not be started or was ended by a signal.
int RunProgram(const std::vector<std::string>& argv);

// Starts a program and reaps it in the background when it ends. argv[0] is
// looked up in PATH when searchPath, else taken as the program's path.
// Whether it was started.
bool StartProgramDetached(const std::vector<std::string>& argv, bool searchPath);
