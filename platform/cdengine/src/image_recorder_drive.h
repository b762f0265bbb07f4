#pragma once
// The Image Recorder: a writer whose disc is "Image Recorder.cue" +
// "Image Recorder.bin" in the image folder (cdengine/image_recorder.h).
// The image is written to a file created beside it under a private name and
// takes its place only when the whole session was written.
#include <string>
#include <vector>

#include "cdengine/image_recorder.h"
#include "device_base.h"

namespace sv::cd {

class CImageRecorderDrive : public CSectorWriterBase {
public:
    explicit CImageRecorderDrive(std::string folder);
    ~CImageRecorderDrive() override;

    std::string GetName() const override { return kImageRecorderName; }
    std::vector<int> GetWriteSpeeds() override;
    std::uint32_t GetFreeBlocks() override;
    bool IsMediumReady() override;
    bool WriteLeadIn(const CDSession& session) override;
    bool EndWrite() override;
    void FixMedium() override;
    bool Erase(bool bQuick) override;

private:
    bool IsWriteOpen() const override { return m_fd >= 0; }
    bool WriteSectors(const std::uint8_t* sectors, std::uint32_t n) override;
    bool IsWritten() const;
    void Discard();

    std::string m_folder;
    ImageRecorderMedium m_medium;
    CDSession m_session;
    std::string m_tempBin;
    int m_fd = -1;
    std::uint32_t m_committed = 0;
    std::uint32_t m_skip = 0;
};

} // namespace sv::cd
