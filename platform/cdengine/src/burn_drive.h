#pragma once
// A writer of the machine through libburn: audio discs are written
// disc-at-once with pregaps and indexes; each track's sectors go through a
// pipe that libburn's writing thread reads (so a full pipe holds the caller
// back, and the writer never runs ahead of the data). Erasing blanks a
// rewritable disc.
//
// libburn's "stdio:" pseudo-drives (a file posing as a drive) are listed
// and opened like drives but refuse audio discs.
#include <memory>
#include <string>
#include <vector>

#include "device_base.h"

// libburn declares its types in namespace burn when built as C++.
namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_disc;
struct burn_write_opts;
} // namespace burn

namespace sv::cd {

// libburn is process-wide: started by its first user, ended by its last.
struct CBurnLibrary {
    static bool Acquire();
    static void Release();
};

class CBurnDrive : public CSectorWriterBase {
public:
    ~CBurnDrive() override;
    // Addresses of the machine's CD writers.
    static std::vector<std::string> ScanWriters();
    static std::unique_ptr<CBurnDrive> Open(const std::string& address, std::string& error);

    std::string GetName() const override;
    std::vector<int> GetWriteSpeeds() override;
    std::uint32_t GetFreeBlocks() override;
    bool IsMediumReady() override;
    bool IsBusy() override;
    void SetWriteSpeed(int kbps) override;
    bool WriteLeadIn(const CDSession& session) override;
    bool EndWrite() override;
    void FixMedium() override;
    bool Erase(bool bQuick) override;

private:
    CBurnDrive() = default;
    bool IsWriteOpen() const override { return m_bWriting; }
    bool WriteSectors(const std::uint8_t* sectors, std::uint32_t n) override;
    bool IsAudioCapable() const;
    void ClosePipes();
    void WaitIdle();
    void Cleanup();

    burn::burn_drive_info* m_info = nullptr;
    burn::burn_drive* m_drive = nullptr;
    std::string m_address;
    burn::burn_disc* m_disc = nullptr;
    burn::burn_write_opts* m_opts = nullptr;
    CDSession m_session;
    std::vector<int> m_pipes;
    std::uint32_t m_position = 0;
    bool m_bWriting = false;
};

} // namespace sv::cd
