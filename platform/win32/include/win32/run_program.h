#pragma once
// Running a helper program to its end (the shell opener in paths.h starts
// programs without waiting).
#include <string>
#include <vector>

// Runs a program (argv[0], looked up in PATH) without a shell, with this
// process's environment and standard streams, and waits until it ends. Its
// exit status; -1 when it could not be started or was ended by a signal.
int RunProgram(const std::vector<std::string>& argv);
