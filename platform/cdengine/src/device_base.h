#pragma once
// Defaults for drives that do only part of the work: a reader answers the
// writing calls with "not a writer", a writer has no disc to read.
#include "cdengine/cd_engine.h"

namespace sv::cd {

// Writes entry i of a TOC block (the reverse of GetTocEntry).
inline void PutTocEntry(TocBlock& toc, std::size_t i, std::uint8_t adrControl, std::uint8_t track, std::uint32_t lba)
{
    std::uint8_t* p = toc.data() + 4 + 8 * i;
    p[1] = adrControl;
    p[2] = track;
    p[4] = std::uint8_t(lba >> 24);
    p[5] = std::uint8_t(lba >> 16);
    p[6] = std::uint8_t(lba >> 8);
    p[7] = std::uint8_t(lba);
}

class CDeviceBase : public ICDDevice {
public:
    bool IsWriter() const override { return false; }
    bool ReadTOC(TocBlock& toc) override
    {
        toc.fill(0);
        return false;
    }
    bool GetCDText(CCDText& text) override
    {
        text = CCDText();
        return false;
    }
    bool ReadSectors(std::uint32_t, std::uint32_t, std::uint8_t*) override { return false; }
    std::vector<int> GetWriteSpeeds() override { return {}; }
    bool SupportsCDText() override { return false; }
    std::uint32_t GetFreeBlocks() override { return 0; }
    bool IsMediumReady() override { return false; }
    bool IsBusy() override { return false; }
    void SetWriteSpeed(int) override {}
    bool WriteLeadIn(const CDSession&) override { return Fail(1, "This drive cannot write discs."); }
    bool GetWriteBuffer(std::uint32_t, std::uint8_t**, std::uint32_t*, std::uint8_t**, std::uint32_t*) override
    {
        return false;
    }
    bool CommitWriteBuffer(std::uint32_t) override { return false; }
    bool EndWrite() override { return false; }
    void FixMedium() override {}
    int GetLastError() const override { return m_nError; }
    std::string GetLastErrorText() const override { return m_strError; }
    bool Erase(bool) override { return Fail(1, "This drive cannot erase discs."); }
    double GetProgress() const override { return 0.0; }

protected:
    bool Fail(int code, std::string text)
    {
        m_nError = code;
        m_strError = std::move(text);
        return false;
    }
    int m_nError = 0;
    std::string m_strError;
};

} // namespace sv::cd
