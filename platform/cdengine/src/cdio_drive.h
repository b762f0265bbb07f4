#pragma once
// A drive of the machine read through libcdio (sectors through paranoia).
// Reading only; the writing calls answer "not a writer".
#include <memory>
#include <string>
#include <vector>

#include "device_base.h"

typedef struct _CdIo CdIo_t;
typedef struct cdrom_drive_s cdrom_drive_t;
typedef struct cdrom_paranoia_s cdrom_paranoia_t;

namespace sv::cd {

class CCdioDrive : public CDeviceBase {
public:
    ~CCdioDrive() override;
    static std::unique_ptr<CCdioDrive> OpenHardware(const std::string& device, std::string& error);
    // Device paths of the machine's CD drives.
    static std::vector<std::string> ListHardware();

    std::string GetName() const override { return m_name; }
    bool ReadTOC(TocBlock& toc) override;
    bool GetCDText(CCDText& text) override;
    bool ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) override;

private:
    CCdioDrive(CdIo_t* cdio, std::string name);
    CdIo_t* m_cdio;
    std::string m_name;
    cdrom_drive_t* m_drive = nullptr;
    cdrom_paranoia_t* m_paranoia = nullptr;
    std::uint32_t m_nextLba = ~0u;
};

} // namespace sv::cd
