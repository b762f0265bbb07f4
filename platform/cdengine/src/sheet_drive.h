#pragma once
// A drive over a disc image described by a ".cue" or ".toc" sheet: the
// layout ReadDiscSheet gives, its sectors read from the files it names
// (kept open while the drive is) with big-endian samples turned around.
#include <map>
#include <memory>
#include <string>

#include "cdengine/disc_sheet.h"
#include "device_base.h"

namespace sv::cd {

class CSheetDrive : public CDeviceBase {
public:
    ~CSheetDrive() override;
    // Null with `error` naming the sheet (and the line) when it cannot be read.
    static std::unique_ptr<CSheetDrive> OpenImage(const std::string& path, const std::string& name,
                                                  std::string& error);

    std::string GetName() const override { return m_name; }
    bool ReadTOC(TocBlock& toc) override;
    bool GetCDText(CCDText& text) override;
    bool ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) override;

private:
    CSheetDrive(DiscSheet sheet, std::string name);
    bool ReadSegment(const SheetSegment& segment, std::uint64_t first, std::uint64_t frames, std::uint8_t* out);
    int FileFor(const std::string& path);

    DiscSheet m_sheet;
    std::string m_name;
    std::vector<std::uint64_t> m_starts; // first frame of each segment
    std::map<std::string, int> m_files;
};

} // namespace sv::cd
