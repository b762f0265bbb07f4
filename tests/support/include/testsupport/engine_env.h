#pragma once
// What the GUI test programs of the editor's modules (CD projects,
// recording, options) set up once before their tests and share in them: the
// toolkit and the engine with its filters and devices, an event pump, fresh
// folders and small files.
#include <functional>
#include <string>

#include "testsupport/toolkit.h"

struct EngineTestParts {
    // The import and export filters' lists in the registry store, as an
    // installer writes them (RegisterEngineFilters).
    bool filterLists = false;
    // The Controls library's classes (wave display, meters, ...).
    bool controls = true;
};

// The test environment of such a program: starts the toolkit as `program`
// (with its picture handlers), initialises COM on this thread, registers the
// engine's classes, its file filters and devices (and what `parts` adds),
// and points the settings' temporary folder at "tmp" in the test home.
// Fails the set-up (a fatal gtest failure) at the first step that fails.
class EngineTestEnvironment : public ToolkitTestEnvironment {
public:
    EngineTestEnvironment(const char* program, const EngineTestParts& parts);
};

void PumpEvents();
// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = kGenerousWaitMs);
// A fresh folder in the test home for one test's files: `name` and a number
// that grows with each call.
std::string TestFolder(const std::string& name);

// A 16-bit WAV file of `frames` frames of a quiet tone (peak `amplitude` of
// 32767), tagged with the title and artist when they are not empty; false
// when it could not be written whole.
bool WriteToneWav(const std::string& path, int rate, int channels, long frames, double amplitude,
                  const std::string& title = {}, const std::string& artist = {});
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
