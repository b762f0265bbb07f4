/*
 * Deletes leftover save temporaries in a list of folders on one background thread. Start ends an
 * earlier run and zeroes the count, the worker adds to it folder by folder, and Stop and Wait join
 * the worker before they read it, so the count needs no lock. FoldersOf and StartupFolders build
 * folder lists without empty entries or duplicates.
 */
#include "appservices/abandoned_temp_sweep.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "win32/paths.h"
#include "win32/profile.h"
#include "win32/save_temp.h"

void CAbandonedTempSweep::Start(std::vector<std::string> folders)
{
    Stop();
    m_removed = 0;
    folders.erase(std::remove(folders.begin(), folders.end(), std::string()), folders.end());
    m_worker = std::jthread([this, folders = std::move(folders)](std::stop_token stop) {
        for (const std::string& folder : folders) {
            // A stop request is noticed only between folders; a folder already being swept is
            // finished first.
            if (stop.stop_requested())
                break;
            m_removed += RemoveAbandonedSaveTempFiles(folder);
        }
    });
}

int CAbandonedTempSweep::Stop()
{
    m_worker.request_stop();
    return Wait();
}

int CAbandonedTempSweep::Wait()
{
    if (m_worker.joinable())
        m_worker.join();
    // Hands the count over once: a second call without a new Start answers 0.
    return std::exchange(m_removed, 0);
}

std::vector<std::string> CAbandonedTempSweep::FoldersOf(const std::vector<std::string>& files)
{
    std::vector<std::string> folders;
    for (const std::string& file : files) {
        const std::string folder = std::filesystem::path(file).parent_path().string();
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> CAbandonedTempSweep::StartupFolders(const std::vector<std::string>& recentFiles)
{
    std::vector<std::string> folders = FoldersOf(recentFiles);
    const std::string appData = GetAppDataFolder();
    for (const std::string& folder : {GetProfileString("CD Images", "Folder", ""),
                                      appData.empty() ? std::string() : appData + "/Sonavelle",
                                      GetHomeFolder()}) {
        std::error_code ec;
        // Only these three folders are checked for existence; those of the recent files are passed
        // on unchecked.
        if (folder.empty() || !std::filesystem::is_directory(folder, ec))
            continue;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}
