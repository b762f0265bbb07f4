#pragma once
// Defaults for drives that do only part of the work: a reader answers the
// writing calls with "not a writer", a writer has no disc to read.
#include <atomic>
#include <cstdint>
#include <vector>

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

// A writer that hands the caller one contiguous buffer of whole sectors per
// GetWriteBuffer (the second part is always empty) and passes the committed
// sectors to WriteSectors. Both calls fail with error 7 outside a write
// (IsWriteOpen false) and a commit of more sectors than were handed out.
// GetProgress reads m_progress, in percent, from any thread.
class CSectorWriterBase : public CDeviceBase {
public:
    bool IsWriter() const override { return true; }
    bool GetWriteBuffer(std::uint32_t n, std::uint8_t** first, std::uint32_t* c1, std::uint8_t** second,
                        std::uint32_t* c2) override
    {
        if (!IsWriteOpen())
            return Fail(7, "No write was begun.");
        m_buffer.resize(std::size_t(n) * kSectorBytes);
        *first = m_buffer.data();
        *c1 = n;
        *second = nullptr;
        *c2 = 0;
        return true;
    }
    bool CommitWriteBuffer(std::uint32_t n) override
    {
        if (!IsWriteOpen() || std::size_t(n) * kSectorBytes > m_buffer.size())
            return Fail(7, "No write was begun.");
        return WriteSectors(m_buffer.data(), n);
    }
    double GetProgress() const override { return m_progress.load(); }

protected:
    // True between a successful WriteLeadIn and EndWrite.
    virtual bool IsWriteOpen() const = 0;
    // Writes n sectors of kSectorBytes from `sectors`; false after Fail.
    virtual bool WriteSectors(const std::uint8_t* sectors, std::uint32_t n) = 0;

    std::atomic<double> m_progress{0.0};

private:
    std::vector<std::uint8_t> m_buffer;
};

} // namespace sv::cd
