#pragma once
// Starting the cover designer with a disc-info file: the program "plakora"
// beside the running one, started with an argument vector (no shell).
#include <functional>
#include <string>
#include <vector>

// Starts argv[0] (an absolute path) with the arguments; answers whether it
// started. Replaceable so tests see the call; SetCoverDesignerLauncher
// answers the previous launcher, and an empty one restores the default.
using CoverDesignerLauncher = std::function<bool(const std::vector<std::string>& argv)>;
CoverDesignerLauncher SetCoverDesignerLauncher(CoverDesignerLauncher launcher);

// The cover designer's program file: "plakora" in the folder of the running
// program.
std::string CoverDesignerProgram();
// Where the disc-info file goes: "New.xml" in the user's private temporary
// folder; empty when that folder cannot be made safe.
std::string DiscInfoFilePath();
// Starts the cover designer with the disc-info file as its one argument.
bool StartCoverDesigner(const std::string& discInfoPath);
