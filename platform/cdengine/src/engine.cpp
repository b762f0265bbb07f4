/*
 * Lists the drives a caller can use and opens them by index. Initialize builds the list from
 * hardware readers, libburn writers, given burn addresses and the sheets of an image folder;
 * OpenDevice then makes the drive object that fits the entry's kind. A physical drive found by
 * both libraries becomes one entry, opened as a CHardwareDrive that reads through one and writes
 * through the other. Indexes refer to the current list, so they hold only until the next
 * Initialize or Shutdown.
 */
#include <dirent.h>

#include <algorithm>

#include "burn_drive.h"
#include "cdengine/cd_engine.h"
#include "cdio_drive.h"
#include "image_recorder_drive.h"
#include "sheet_drive.h"

namespace sv::cd {
namespace {

enum class Kind { Hardware, Image, Recorder, Burn };

// What OpenDevice needs to open a drive later; listing an entry keeps no drive object. Only
// Hardware entries may have a writer, and it is empty when no writer has the same address.
struct DeviceEntry {
    Kind kind;
    std::string address; // device path, image path or burn address
    std::string name;
    std::string writer; // a libburn address writing the same hardware drive
};

bool HasImageExtension(const std::string& name)
{
    // The shortest name that passes has five characters, such as a.cue. Names starting with a dot
    // are skipped, which also drops the folder's . and .. entries.
    if (name.size() < 5 || name[0] == '.')
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".cue" || ext == ".toc";
}

// A hardware reader that is also listed by libburn as a writer writes
// through it.
class CHardwareDrive : public ICDDevice {
public:
    // The reader must not be null, since the reading calls use it unchecked. The writer may be
    // null, and the drive then only reads.
    CHardwareDrive(std::unique_ptr<CCdioDrive> reader, std::unique_ptr<CBurnDrive> writer)
        : m_reader(std::move(reader)), m_writer(std::move(writer))
    {
    }
    std::string GetName() const override { return m_reader->GetName(); }
    bool IsWriter() const override { return m_writer != nullptr; }
    bool ReadTOC(TocBlock& toc) override { return m_reader->ReadTOC(toc); }
    bool GetCDText(CCDText& text) override { return m_reader->GetCDText(text); }
    bool ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) override
    {
        return m_reader->ReadSectors(lba, count, out);
    }
    std::vector<int> GetWriteSpeeds() override { return W().GetWriteSpeeds(); }
    bool SupportsCDText() override { return W().SupportsCDText(); }
    std::uint32_t GetFreeBlocks() override { return W().GetFreeBlocks(); }
    bool IsMediumReady() override { return W().IsMediumReady(); }
    bool IsBusy() override { return W().IsBusy(); }
    void SetWriteSpeed(int kbps) override { W().SetWriteSpeed(kbps); }
    bool WriteLeadIn(const CDSession& session) override { return W().WriteLeadIn(session); }
    bool GetWriteBuffer(std::uint32_t n, std::uint8_t** a, std::uint32_t* c1, std::uint8_t** b,
                        std::uint32_t* c2) override
    {
        return W().GetWriteBuffer(n, a, c1, b, c2);
    }
    bool CommitWriteBuffer(std::uint32_t n) override { return W().CommitWriteBuffer(n); }
    bool EndWrite() override { return W().EndWrite(); }
    void FixMedium() override { W().FixMedium(); }
    // The const getters choose between writer and m_none themselves because W() is not const.
    // Errors come from the writing side alone; a failed read does not show up here.
    int GetLastError() const override { return m_writer ? m_writer->GetLastError() : m_none.GetLastError(); }
    std::string GetLastErrorText() const override
    {
        return m_writer ? m_writer->GetLastErrorText() : m_none.GetLastErrorText();
    }
    bool Erase(bool bQuick) override { return W().Erase(bQuick); }
    double GetProgress() const override { return m_writer ? m_writer->GetProgress() : 0.0; }

private:
    // Takes the writing calls when there is no writer. The CDeviceBase defaults then apply, so
    // WriteLeadIn fails with code 1 and its text can be fetched through GetLastErrorText.
    class CNone : public CDeviceBase {
    public:
        std::string GetName() const override { return {}; }
    };
    ICDDevice& W() { return m_writer ? static_cast<ICDDevice&>(*m_writer) : m_none; }
    std::unique_ptr<CCdioDrive> m_reader;
    std::unique_ptr<CBurnDrive> m_writer;
    CNone m_none;
};

class CEngine : public IEngine {
public:
    explicit CEngine(EngineOptions options) : m_options(std::move(options)) {}

    bool Initialize(bool bImagesOnly) override
    {
        // A repeated call rebuilds the list instead of adding to it.
        m_devices.clear();
        if (!bImagesOnly && m_options.scanHardware) {
            std::vector<std::string> writers = CBurnDrive::ScanWriters();
            for (const std::string& device : CCdioDrive::ListHardware()) {
                DeviceEntry e{Kind::Hardware, device, device, {}};
                // Pairs by equal address. If the writers are /dev/sr0 and /dev/sr1 and the only
                // reader is /dev/sr0, the result is one Hardware entry with a writer and one Burn
                // entry for /dev/sr1. Erasing the match keeps the drive from being listed twice.
                auto w = std::find(writers.begin(), writers.end(), device);
                if (w != writers.end()) {
                    e.writer = *w;
                    writers.erase(w);
                }
                m_devices.push_back(e);
            }
            for (const std::string& w : writers)
                m_devices.push_back({Kind::Burn, w, w, {}});
        }
        // Addresses given in the options are added even when bImagesOnly is set or the hardware
        // scan is off.
        for (const std::string& address : m_options.burnAddresses)
            m_devices.push_back({Kind::Burn, address, address, {}});
        if (!m_options.imageFolder.empty()) {
            std::vector<std::string> images;
            // A folder that cannot be opened adds no images and is not an error; the recorder
            // below is still listed.
            if (DIR* dir = opendir(m_options.imageFolder.c_str())) {
                while (dirent* d = readdir(dir))
                    if (HasImageExtension(d->d_name))
                        images.emplace_back(d->d_name);
                closedir(dir);
            }
            // readdir promises no order, so sorting keeps the indexes the same for the same folder
            // contents.
            std::sort(images.begin(), images.end());
            for (const std::string& image : images)
                m_devices.push_back({Kind::Image, m_options.imageFolder + "/" + image, image, {}});
            m_devices.push_back({Kind::Recorder, m_options.imageFolder, kImageRecorderName, {}});
        }
        return true;
    }

    // Drives already opened belong to the caller and are not closed by this.
    void Shutdown() override { m_devices.clear(); }
    int GetDeviceCount() const override { return int(m_devices.size()); }

    std::unique_ptr<ICDDevice> OpenDevice(int index) override
    {
        m_lastError.clear();
        if (index < 0 || index >= int(m_devices.size())) {
            m_lastError = "There is no such drive.";
            return nullptr;
        }
        const DeviceEntry& e = m_devices[size_t(index)];
        switch (e.kind) {
        case Kind::Image:
            return CSheetDrive::OpenImage(e.address, e.name, m_lastError);
        case Kind::Recorder:
            return std::make_unique<CImageRecorderDrive>(e.address);
        case Kind::Burn:
            return CBurnDrive::Open(e.address, m_lastError);
        case Kind::Hardware: {
            auto reader = CCdioDrive::OpenHardware(e.address, m_lastError);
            if (!reader)
                return nullptr;
            std::unique_ptr<CBurnDrive> writer;
            if (!e.writer.empty()) {
                // A writer that fails to open does not fail the call: its message is dropped and
                // the drive opens as a reader, with IsWriter false.
                std::string ignored;
                writer = CBurnDrive::Open(e.writer, ignored);
            }
            return std::make_unique<CHardwareDrive>(std::move(reader), std::move(writer));
        }
        }
        return nullptr;
    }

    std::string GetDeviceName(int index) const override
    {
        return index < 0 || index >= int(m_devices.size()) ? std::string() : m_devices[size_t(index)].name;
    }

    std::string GetLastOpenError() const override { return m_lastError; }

private:
    EngineOptions m_options;
    std::vector<DeviceEntry> m_devices;
    std::string m_lastError;
};

} // namespace

std::unique_ptr<IEngine> CreateEngine(EngineOptions options) { return std::make_unique<CEngine>(std::move(options)); }

} // namespace sv::cd
