#pragma once
// At start-up the editor looks once through the folders of the files it
// knows (the recent-file list) for the hidden temporaries of saves that were
// killed half-way, and removes those whose writer no longer runs (see
// win32/save_temp.h). A folder may sit on a slow or stalled network mount, so
// the sweep runs on a worker of its own; Stop asks it to end after the
// folder it is in and waits for it.
#include <string>
#include <thread>
#include <vector>

class CAbandonedTempSweep {
public:
    CAbandonedTempSweep() = default;
    ~CAbandonedTempSweep() { Stop(); }
    CAbandonedTempSweep(const CAbandonedTempSweep&) = delete;
    CAbandonedTempSweep& operator=(const CAbandonedTempSweep&) = delete;

    // Starts sweeping `folders` in their order (empty names are skipped; see
    // FoldersOf for a list without repeats); a sweep already running is
    // stopped first.
    void Start(std::vector<std::string> folders);
    // Asks the worker to stop and joins it; the number of files it removed
    // (counted once).
    int Stop();
    // Waits for the sweep to finish; the number of files it removed.
    int Wait();

    // The folders holding `files` (each once, in first-seen order).
    static std::vector<std::string> FoldersOf(const std::vector<std::string>& files);
    // What the start-up sweep covers: the folders of `recentFiles`, then
    // the CD image folder (where a killed burn leaves its image), the
    // suite's application-data folder (presets) and the user's home
    // folder; each once, only those that exist.
    static std::vector<std::string> StartupFolders(const std::vector<std::string>& recentFiles);

private:
    std::jthread m_worker;
    int m_removed = 0;
};
