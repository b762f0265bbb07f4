/*
 * Burns a list of tracks to audio CD in two stages. Queued entries are first turned one by one
 * into temporary 16-bit 44.1 kHz stereo WAV files, each by a CStageTask worker, while a timer on
 * the GUI thread follows progress and moves finished entries from m_queue to m_staged. Once the
 * files pass ReadStagedWav, a burn thread lays them out in sectors and writes the copies. That
 * thread leaves status, messages and requests for a disc in m_mail, which a second timer empties
 * on the GUI thread. Tracks must be added before OnOK starts staging, and the staged files last
 * until the dialog is destroyed.
 */
#include "cdproject/CDBurner.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gauge.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "appcore/BaseTask.h"
#include "appservices/app_paths.h"
#include "appservices/filter_registry.h"
#include "cdproject/CDDrives.h"
#include "cdproject/CDEraser.h"
#include "com/com.h"
#include "engine/audio_format.h"
#include "engine/core_task.h"
#include "engine/engine_guids.h"
#include "engine/format_converter.h"
#include "engine/temp_storage.h"
#include "enginefilters/filter_interfaces.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

using sv::cd::kSectorBytes;
using sv::cd::kSectorFrames;

namespace {

constexpr UINT IDS_NO_SPACE = 151;
constexpr UINT IDS_SPEED = 392;
constexpr UINT IDS_INITIALIZING = 420;
constexpr UINT IDS_FIXING = 422;
constexpr UINT IDS_LEAD_IN = 423;
constexpr UINT IDS_WRITING = 424;
constexpr UINT IDS_LEAD_OUT = 425;
constexpr UINT IDS_BURN_ERROR = 426;
constexpr UINT IDS_UNDERRUN = 428;
constexpr UINT IDS_NOT_STAGED = 36602;
constexpr UINT IDS_STAGING = 48670;
// Sectors handed to the drive a call: one second of audio.
constexpr int kChunkSectors = 75;

std::uint32_t SectorsUp(std::int64_t frames)
{
    // A partly filled sector counts as a whole one. With the CD's 588 frames a sector, 1 and 588
    // frames both need one sector and 589 need two; zero or negative input needs none.
    return frames <= 0 ? 0 : std::uint32_t((frames + kSectorFrames - 1) / kSectorFrames);
}

void Pause100ms() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// Runs an engine job to its end on the calling worker; S_OK when it
// completed. An abort of the owning task aborts the job.
HRESULT RunJob(ICoreTask* job, const std::function<bool()>& aborted, const std::function<void(float)>& progress)
{
    if (!job || FAILED(job->Start()))
        return E_FAIL;
    for (;;) {
        // Preset to false so that a failing IsRunning call ends the loop instead of spinning on an
        // unset value; the result below is preset to E_FAIL in the same spirit.
        VARIANT_BOOL running = VARIANT_FALSE;
        job->IsRunning(&running);
        if (!running)
            break;
        if (aborted()) {
            job->Abort();
            return E_ABORT;
        }
        float f = 0;
        if (SUCCEEDED(job->GetProgress(&f)))
            progress(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    HRESULT result = E_FAIL;
    job->GetResult(&result);
    return result;
}

// The one place where a source becomes the 44.1 kHz stereo WAV a disc
// takes. Sources at another rate or channel count need the engine's format
// converter job, which is not offered yet: they cannot be staged.
CComPtr<ICoreTask> CreateStagingJob(IAudioSource* source, IExportFilter* writer, const std::string& path,
                                    std::string& error)
{
    LONG rate = 0;
    SHORT channels = 0;
    if (!source || FAILED(source->GetFormat(&rate, &channels))) {
        error = "no audio";
        return nullptr;
    }
    // From here the path depends on the source: 44.1 kHz stereo goes straight to the writer, which
    // is then the job itself, and other formats go through the converter, whose job is returned.
    // Each null return has set error.
    writer->SetBitsPerSample(16);
    if (rate == 44100 && channels == 2) {
        if (FAILED(writer->Open(CComBSTR(path), source))) {
            error = "the temporary file could not be written";
            return nullptr;
        }
        return CComPtr<IExportFilter>(writer).As<ICoreTask>();
    }
    // Other rates and channel counts pass through a format converter on
    // their way to the writer: its job reads the source and runs the
    // writer's, so the converted stream is never held whole.
    CComPtr<IFormatConverter> converter;
    if (FAILED(CoCreateInstance(CLSID_FormatConverter, converter)) || !converter ||
        FAILED(converter->SetSampleFormat(DITHER_SHAPE, 16))) {
        error = "the audio cannot be converted";
        return nullptr;
    }
    // The converter is set up from the source first, because the writer is then opened on the
    // converter as its own source.
    if (FAILED(converter->InitFromSource(source, writer, 44100, 2))) {
        error = "the audio format cannot be converted to 44.1 kHz stereo";
        return nullptr;
    }
    if (FAILED(writer->Open(CComBSTR(path), converter.As<IAudioSource>().Get()))) {
        error = "the temporary file could not be written";
        return nullptr;
    }
    return converter.As<ICoreTask>();
}

// Stages one track on a worker: writes the temporary WAV of audio held in
// memory, or runs the job that decodes a file into it.
class CStageTask : public CBaseTask {
public:
    CStageTask(CComPtr<IAudioSource> source, CComPtr<IExportFilter> writer, std::string path)
        : m_pSource(std::move(source)), m_pWriter(std::move(writer)), m_strPath(std::move(path))
    {
    }
    // A file already wired through the format converter into the writer: the
    // converter's job runs the import filter and the writer at once.
    CStageTask(CComPtr<ICoreTask> job, CComPtr<IExportFilter> writer)
        : m_pJob(std::move(job)), m_pWriter(std::move(writer))
    {
    }
    // The worker runs the overridden Run and uses the members of this class, so it must be stopped
    // here, before they are destroyed; the base destructor would come too late.
    ~CStageTask() override { StopWorker(); }
    std::string GetDescription() const override { return {}; }
    bool Succeeded() const { return m_bSucceeded.load(); }
    // Called on the job's thread as its work ends (before Start).
    void SetEndHandler(std::function<void()> handler) { m_onEnd = std::move(handler); }

protected:
    // Uses the ready-made job if there is one, otherwise builds it from the source on this worker.
    // The end handler is called after success, failure and abort alike, but still from inside Run,
    // so IsRunning may yet be true when the handler's message arrives.
    int Run() override
    {
        CoInitialize();
        auto aborted = [this] { return IsAbortRequested(); };
        CComPtr<ICoreTask> job = m_pJob;
        if (!job) {
            std::string error;
            job = CreateStagingJob(m_pSource.Get(), m_pWriter.Get(), m_strPath, error);
        }
        m_bSucceeded = job && RunJob(job.Get(), aborted, [this](float f) { SetProgress(f); }) == S_OK;
        CoUninitialize();
        if (m_onEnd)
            m_onEnd();
        return 0;
    }

private:
    CComPtr<ICoreTask> m_pJob;
    CComPtr<IAudioSource> m_pSource;
    CComPtr<IExportFilter> m_pWriter;
    std::string m_strPath;
    std::atomic<bool> m_bSucceeded{false};
    std::function<void()> m_onEnd;
};

// Assembles little-endian bytes whatever the byte order of the machine: 44 AC 00 00 in hex gives
// 0xAC44, or 44100. The top byte is widened to unsigned first, since shifting it as an int could
// run into the sign bit.
std::uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

} // namespace

// --- helpers -------------------------------------------------------------------

CTrackEntry::~CTrackEntry()
{
    // The task goes first so that its worker has ended before the rest of the entry is torn down.
    // The temporary file stays on disk here; removing it is the job of DeleteFile.
    m_pTask.reset();
    if (m_pFile)
        std::fclose(m_pFile);
}

void CTrackEntry::DeleteFile()
{
    // The file is closed before it is removed, since Windows will not delete one that is open this
    // way. Clearing the handle and path makes a second call harmless and keeps the destructor from
    // closing the file again.
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    if (!m_strPath.empty())
        std::remove(m_strPath.c_str());
    m_strPath.clear();
}

// Walks the RIFF chunks until it finds the audio, and accepts only the format a disc takes.
// dataOffset and frames are set only on success. In a plain file the format chunk's body starts at
// 20 and ends at 36, and after the 8-byte data header the offset is 44.
bool ReadStagedWav(const std::string& path, std::uint64_t& dataOffset, std::uint32_t& frames, std::string& error)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    unsigned char head[12];
    if (!f || std::fread(head, 1, 12, f.get()) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    bool haveFormat = false;
    std::uint64_t pos = 12;
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, f.get()) != 8) {
            error = "no audio data";
            return false;
        }
        const std::uint32_t size = Le32(chunk + 4);
        pos += 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || std::fread(fmt, 1, 16, f.get()) != 16) {
                error = "a damaged format chunk";
                return false;
            }
            // Tag 1 is plain PCM and 0xFFFE the extensible form, whose header begins with the same
            // 16 bytes, so the remaining fields are read alike.
            const std::uint16_t tag = Le16(fmt);
            if ((tag != 1 && tag != 0xFFFE) || Le16(fmt + 2) != 2 || Le32(fmt + 4) != 44100 || Le16(fmt + 14) != 16) {
                error = "not 44.1 kHz, 16-bit stereo PCM";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "audio data before the format";
                return false;
            }
            dataOffset = pos;
            // A data chunk that claims more than the file holds counts what
            // is there.
            std::fseek(f.get(), 0, SEEK_END);
            const long end = std::ftell(f.get());
            // Measured from the start of the audio, so a file cut off right after the header
            // counts as zero frames rather than wrapping below zero. The division by 4 turns bytes
            // into frames of two 16-bit samples.
            const std::uint64_t held = end > 0 && std::uint64_t(end) > pos ? std::uint64_t(end) - pos : 0;
            frames = std::uint32_t(std::min<std::uint64_t>(size, held) / 4);
            return true;
        }
        // RIFF chunks are padded to an even length, so a body of 5 bytes takes up 6. The seek is
        // absolute because a format chunk has already been partly read, while other chunks have
        // not.
        pos += size + (size & 1);
        if (std::fseek(f.get(), long(pos), SEEK_SET) != 0) {
            error = "no audio data";
            return false;
        }
    }
}

// Turns a rate in kB/s into the familiar speed factor, where 176.4 is single speed. Adding half of
// that rounds to the nearest: 1411 gives 8.499, cut to 8.
int SpeedFactor(int kbps) { return int((kbps + 88.2) / 176.4); }

// Places the tracks end to end in sectors, each starting where the last one ended. A pause of
// 88200 frames and audio of 441000 give start 0, index 1 at 150 and end 900, so the next track
// starts at 900.
sv::cd::CDSession BuildBurnSession(const std::vector<CStagedLayoutTrack>& tracks)
{
    sv::cd::CDSession session;
    std::uint32_t p = 0;
    for (const CStagedLayoutTrack& t : tracks) {
        sv::cd::CDSessionTrack s;
        s.start = p;
        s.index1 = p + SectorsUp(t.pause);
        s.end = s.index1 + SectorsUp(t.frames);
        // Marks that round into the sector of the one before move on a
        // sector, so every index has a time of its own on the disc.
        std::uint32_t last = s.index1;
        for (std::int32_t x : t.indexes) {
            // Marks count from index 1, not from the start of the pause. Marks at 100 and 300
            // frames both round up to sector 1; the first stays there and the second moves to
            // sector 2. Once a mark reaches the end of the track, it and those after it are
            // dropped.
            const std::uint32_t at = std::max(s.index1 + SectorsUp(x), last + 1);
            if (at >= s.end)
                break;
            s.indexes.push_back(at);
            last = at;
        }
        session.tracks.push_back(s);
        p = s.end;
    }
    return session;
}

// Rounds pause and audio separately for each track, exactly as BuildBurnSession does. Rounding the
// sum of the frames instead could come out smaller than the session really is.
std::uint32_t SectorsNeeded(const std::vector<CStagedLayoutTrack>& tracks)
{
    std::uint32_t n = 0;
    for (const CStagedLayoutTrack& t : tracks)
        n += SectorsUp(t.pause) + SectorsUp(t.frames);
    return n;
}

// --- CCDBurnerDlg --------------------------------------------------------------

CCDBurnerDlg::CCDBurnerDlg(CWnd* pParent) : CBaseDialog(IDD, pParent), m_pEngine(CreateCDEngine()) {}

CCDBurnerDlg::~CCDBurnerDlg()
{
    // The burn thread may be asleep waiting for a disc, where it does not look at m_bCancel. A
    // pending request is therefore answered with IDCANCEL, or the join below would never return.
    m_bCancel = true;
    {
        std::lock_guard lock(m_mail.lock);
        if (m_mail.waitRequested && !m_mail.waitAnswer)
            m_mail.waitAnswer = IDCANCEL;
    }
    m_mail.changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    for (CTrackEntry& e : m_queue) {
        e.m_pTask.reset();
        e.DeleteFile();
    }
    for (CTrackEntry& e : m_staged)
        e.DeleteFile();
    // Comes after the join because the burn thread uses the engine and its devices.
    m_pEngine->Shutdown();
}

// Queues a file for staging; nothing is decoded yet. length must be in frames at 44.1 kHz, since
// the space check turns it straight into sectors. On a false return nothing has been queued.
bool CCDBurnerDlg::AddTrackFromFile(const std::string& path, std::int32_t length, std::int32_t pause,
                                    const std::int32_t* indexes, const std::string& name)
{
    // The file is decoded, converted and written in one pass: the import
    // filter writes into the format converter, whose output the WAV writer
    // reads, so staging holds no decoded copy of the file.
    CComPtr<IExportFilter> writer;
    CComPtr<IFormatConverter> converter;
    if (FAILED(CoCreateInstance(CLSID_WavExportFilter, writer)) || !writer ||
        FAILED(CoCreateInstance(CLSID_FormatConverter, converter)) || !converter)
        return false;
    auto converterSink = converter.As<IAudioSink>();
    auto converterSource = converter.As<IAudioSource>();
    CComPtr<IImportFilter> filter = FindImportFilter(path);
    if (!filter || !converterSink || !converterSource || FAILED(filter->Open(CComBSTR(path), converterSink.Get())))
        return false;
    LONG rate = 0;
    SHORT channels = 0, bits = 0;
    auto format = CComPtr<IImportFilter>(filter).As<IAudioFormat>();
    if (!format || FAILED(format->GetFormat(&rate, &channels, &bits)))
        return false;
    // A file of the disc's rate and channels is only rounded to 16 bits, as
    // the writer would; others are converted with noise-shaped rounding.
    const LONG dither = rate == 44100 && channels == 2 ? DITHER_NONE : DITHER_SHAPE;
    CTrackEntry entry;
    entry.m_strPath = AppPaths::MakeUniqueFileName({}, "wav");
    if (entry.m_strPath.empty())
        return false;
    writer->SetBitsPerSample(16);
    // A file whose format cannot be converted is queued without a job: the
    // burn then stops at it, named, before anything is written.
    const bool wired = SUCCEEDED(converter->SetSampleFormat(dither, 16)) &&
                       SUCCEEDED(converter->InitFromFilter(filter.Get(), writer.Get(), 44100, 2)) &&
                       SUCCEEDED(writer->Open(CComBSTR(entry.m_strPath), converterSource.Get()));
    entry.m_pWriter = writer;
    entry.m_nLength = length;
    entry.m_nPause = pause;
    entry.m_strName = name;
    // A given pointer must lead to 99 values, as that many are copied whatever they hold. With
    // null the entry keeps its initial marks.
    if (indexes)
        std::copy(indexes, indexes + 99, entry.m_indexes.begin());
    if (wired)
        entry.m_pTask = std::make_unique<CStageTask>(converter.As<ICoreTask>(), writer);
    AddStagingEntry(std::move(entry));
    return true;
}

bool CCDBurnerDlg::AddTrackFromAudio(IAudioSource* source, std::int32_t pause, const std::int32_t* indexes,
                                     const std::string& name)
{
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG frames = 0;
    // A rate of zero or less is refused here because the length below is divided by it.
    if (!source || FAILED(source->GetFormat(&rate, &channels)) || rate <= 0 || FAILED(source->GetLength(&frames)))
        return false;
    CComPtr<IExportFilter> writer;
    if (FAILED(CoCreateInstance(CLSID_WavExportFilter, writer)) || !writer)
        return false;
    CTrackEntry entry;
    entry.m_strPath = AppPaths::MakeUniqueFileName({}, "wav");
    if (entry.m_strPath.empty())
        return false;
    entry.m_pWriter = writer;
    // Scales the length to disc frames, in 64 bits: 480000 frames at 48000 Hz become 441000. This
    // figure serves the space check and the progress bar; the burn itself uses the count read from
    // the staged file.
    entry.m_nLength = std::int32_t(frames * 44100 / rate);
    entry.m_nPause = pause;
    entry.m_strName = name;
    if (indexes)
        std::copy(indexes, indexes + 99, entry.m_indexes.begin());
    entry.m_pTask = std::make_unique<CStageTask>(CComPtr<IAudioSource>(source), writer, entry.m_strPath);
    AddStagingEntry(std::move(entry));
    return true;
}

void CCDBurnerDlg::AddStagingEntry(CTrackEntry entry)
{
    m_nTotalLength += entry.m_nLength;
    m_queue.push_back(std::move(entry));
}

bool CCDBurnerDlg::SetCDText(int track, const CCDTextInfo& info)
{
    // Tracks come in counted from zero and any negative number means the whole disc, so -1 maps to
    // item 0 and track 0 to item 1.
    const int number = track < 0 ? 0 : track + 1;
    m_cdText.SetItem(0x80, number, info.m_strTitle);
    m_cdText.SetItem(0x81, number, info.m_strPerformer);
    m_cdText.SetItem(0x82, number, info.m_strSongwriter);
    m_cdText.SetItem(0x83, number, info.m_strComposer);
    m_cdText.SetItem(0x84, number, info.m_strArranger);
    m_cdText.SetItem(0x85, number, info.m_strMessage);
    m_cdText.SetItem(0x8E, number, info.m_strUpcIsrc);
    if (track < 0) {
        m_cdText.SetItem(0x86, 0, info.m_strDiscId);
        m_cdText.SetItem(0x87, 0, info.m_strGenre);
        m_strMCN = info.m_strMcn;
    }
    return true;
}

BOOL CCDBurnerDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetDlgItemText(IDC_COPIES, "1");
    if (auto* drives = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DRIVES))) {
        // The device index travels as client data, because the position in the list need not equal
        // the engine's index. ListSpeeds reads it back.
        for (const CDDriveItem& item : ListCDDrives(*m_pEngine, true))
            drives->Append(wxString::FromUTF8(item.name), reinterpret_cast<void*>(intptr_t(item.index)));
        if (drives->GetCount() > 0)
            drives->SetSelection(0);
    }
    if (auto* cdText = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_CDTEXT))) {
        cdText->SetValue(true);
        cdText->Hide();
    }
    AddNotify(IDC_DRIVES, CBN_SELCHANGE, [this] {
        // ListSpeeds also changes m_nDevice, which the burn thread reads for each copy, so a new
        // selection is ignored while burning.
        if (!m_bBurning)
            ListSpeeds();
    });
    ListSpeeds();
    return TRUE;
}

void CCDBurnerDlg::ListSpeeds()
{
    auto* speeds = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_SPEEDS));
    auto* drives = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DRIVES));
    if (!speeds || !drives)
        return;
    speeds->Clear();
    if (drives->GetSelection() < 0)
        return;
    // Besides filling the list, this is where the chosen drive is recorded for OnOK and the burn
    // thread.
    m_nDevice = int(reinterpret_cast<intptr_t>(drives->GetClientData(unsigned(drives->GetSelection()))));
    auto device = m_pEngine->OpenDevice(m_nDevice);
    if (!device)
        return;
    // The label shows a rounded factor, so the exact rate is kept as client data for
    // SetWriteSpeed.
    for (int kbps : device->GetWriteSpeeds())
        speeds->Append(wxString::Format(LoadFrameworkString(IDS_SPEED), SpeedFactor(kbps)),
                       reinterpret_cast<void*>(intptr_t(kbps)));
    if (speeds->GetCount() > 0)
        speeds->SetSelection(0);
    if (wxWindow* cdText = GetDlgItem(IDC_CDTEXT))
        cdText->Enable(device->SupportsCDText());
}

// Describes the tracks either as planned, from the queue and the lengths given when they were
// added, or as staged, with the frame counts found in the files. The staged form is valid only
// after CheckStagedFiles has filled in those counts.
std::vector<CStagedLayoutTrack> CCDBurnerDlg::Layout(bool staged) const
{
    std::vector<CStagedLayoutTrack> out;
    auto add = [&](const CTrackEntry& e) {
        CStagedLayoutTrack t;
        t.frames = staged ? std::int64_t(e.m_nFrames) : e.m_nLength;
        t.pause = e.m_nPause;
        // The list ends at the first negative mark. At most 98 are taken: index numbers on a CD go
        // up to 99, and index 1 is the start of the track itself.
        for (int i = 0; i < 98 && e.m_indexes[size_t(i)] >= 0; ++i)
            t.indexes.push_back(e.m_indexes[size_t(i)]);
        out.push_back(t);
    };
    if (staged)
        for (const CTrackEntry& e : m_staged)
            add(e);
    else
        for (const CTrackEntry& e : m_queue)
            add(e);
    return out;
}

void CCDBurnerDlg::OnOK()
{
    if (m_bBurning || IsTimerRunning(kStagingTimer))
        return;
    auto device = m_pEngine->OpenDevice(m_nDevice);
    auto cannotOpen = [this] {
        AfxMessageBox(CannotOpenDriveText(*m_pEngine), MB_OK | MB_ICONERROR);
    };
    auto* drives = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DRIVES));
    if (!drives || drives->GetCount() == 0) {
        AfxMessageBox(NoCDWriterText(), MB_OK | MB_ICONERROR);
        return;
    }
    if (!device) {
        cannotOpen();
        return;
    }
    if (auto* speeds = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_SPEEDS)); speeds && speeds->GetSelection() >= 0)
        m_nSpeed = int(reinterpret_cast<intptr_t>(speeds->GetClientData(unsigned(speeds->GetSelection()))));
    // No free blocks means there is no disc to write on. The device is released before the wait
    // dialog opens and fetched again afterwards, and the loop then looks at the new disc.
    while (device->GetFreeBlocks() == 0) {
        device.reset();
        CWaitForMediumDlg wait(m_pEngine.get(), m_nDevice, wxString(), CWaitForMediumDlg::Wait::Writable, this);
        if (wait.DoModal() != IDOK)
            return;
        device = m_pEngine->OpenDevice(m_nDevice);
        if (!device) {
            cannotOpen();
            return;
        }
    }
    // An early check against the planned lengths, so that a disc too small is refused before time
    // is spent on staging. The burn thread checks again with the real ones.
    if (device->GetFreeBlocks() < SectorsNeeded(Layout(false))) {
        AfxMessageBox(IDS_NO_SPACE, MB_OK | MB_ICONERROR);
        return;
    }
    device.reset();
    long copies = 1;
    // Text that is not a number counts as one copy, and numbers are forced into range, so 0 also
    // gives 1.
    if (!GetDlgItemText(IDC_COPIES).ToLong(&copies))
        copies = 1;
    m_nCopies = int(std::clamp<long>(copies, 1, kMaxCopies));
    m_nStagedLength = 0;
    if (m_queue.empty())
        return;
    if (wxWindow* burn = GetDlgItem(IDOK))
        burn->Enable(false);
    if (wxWindow* w = GetDlgItem(IDC_DRIVES))
        w->Enable(false);
    // The status tells what the staging bar is doing until the burn
    // thread takes it over.
    SetDlgItemText(IDC_STATUS, LoadFrameworkString(IDS_STAGING));
    StageNext();
}

void CCDBurnerDlg::StageNext()
{
    // The queue must not be empty here.
    CTrackEntry& first = m_queue.front();
    if (auto* stage = dynamic_cast<CStageTask*>(first.m_pTask.get())) {
        // The next track starts as soon as this one is staged, not at the
        // timer's next look (the timer still updates the bar).
        std::weak_ptr<bool> alive = m_alive;
        stage->SetEndHandler([this, alive] {
            // The end handler runs on the worker, so the follow-up is passed to the GUI thread.
            // The weak pointer is tested there, when the call is finally made, since the dialog
            // may have been destroyed in between.
            wxTheApp->CallAfter([this, alive] {
                if (alive.lock())
                    OnStagingEnded();
            });
        });
    }
    if (!first.m_pTask || !first.m_pTask->Start()) {
        // Nothing stages this entry: the timer takes it as ended at once.
    }
    SetTimer(kStagingTimer, 100);
}

void CCDBurnerDlg::OnStagingEnded()
{
    // A call queued earlier can arrive after staging was stopped; the empty queue or the stopped
    // timer gives that away.
    if (m_queue.empty() || !IsTimerRunning(kStagingTimer))
        return;
    if (m_queue.front().m_pTask && m_queue.front().m_pTask->IsRunning()) {
        // The job's thread is returning: look again from the queue.
        std::weak_ptr<bool> alive = m_alive;
        wxTheApp->CallAfter([this, alive] {
            if (alive.lock())
                OnStagingEnded();
        });
        return;
    }
    // Goes through the timer's own code, so an entry is finished in one place however its end was
    // noticed.
    OnTimer(kStagingTimer);
}

void CCDBurnerDlg::StopStaging()
{
    // Resetting a task waits for its worker to stop, which must happen before the file is deleted,
    // or the writer could still have it open. Entries already in m_staged keep their files until
    // the dialog's destructor.
    KillTimer(kStagingTimer);
    for (CTrackEntry& e : m_queue) {
        if (e.m_pTask)
            e.m_pTask->Abort();
        e.m_pTask.reset();
        e.DeleteFile();
    }
    m_queue.clear();
}

void CCDBurnerDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kMailboxTimer) {
        // The message boxes and the wait dialog below run their own event loops, in which this
        // timer keeps firing. The flag stops a nested tick from opening a second dialog.
        if (m_bInMailbox)
            return;
        m_bInMailbox = true;
        UINT status = 0;
        int percent = 0;
        std::deque<wxString> messages;
        bool wait = false;
        bool finished = false;
        int result = IDCANCEL;
        {
            // The mailbox is copied under the lock and shown after it is released; otherwise the
            // burn thread would block at its next Post for as long as a message box stays open.
            // Swapping the messages out means each is shown once.
            std::lock_guard lock(m_mail.lock);
            status = m_mail.status;
            percent = m_mail.burnPercent;
            messages.swap(m_mail.messages);
            wait = m_mail.waitRequested && !m_mail.waitAnswer;
            finished = m_mail.finished;
            result = m_mail.result;
        }
        if (status)
            SetDlgItemText(IDC_STATUS, LoadFrameworkString(status));
        if (auto* gauge = dynamic_cast<wxGauge*>(GetDlgItem(IDC_BURNING)))
            gauge->SetValue(percent);
        for (const wxString& text : messages)
            AfxMessageBox(text, MB_OK | MB_ICONERROR);
        if (wait) {
            CWaitForMediumDlg dlg(m_pEngine.get(), m_nDevice, wxString(), CWaitForMediumDlg::Wait::Writable, this);
            const int answer = dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
            {
                std::lock_guard lock(m_mail.lock);
                m_mail.waitAnswer = answer;
            }
            m_mail.changed.notify_all();
        }
        // Handled last, so messages posted before the thread finished are seen before the dialog
        // closes.
        if (finished) {
            KillTimer(kMailboxTimer);
            if (m_thread.joinable())
                m_thread.join();
            EndDialog(result);
        }
        m_bInMailbox = false;
        return;
    }
    if (nIDEvent != kStagingTimer || m_queue.empty())
        return;
    CTrackEntry& first = m_queue.front();
    const float progress = first.m_pTask ? first.m_pTask->GetProgress() : 1.0f;
    // Earlier tracks count in full and the current one by its share: with a total of 1,000,000
    // frames, 250,000 staged and a track of 500,000 half done, the bar stands at 50.
    if (auto* gauge = dynamic_cast<wxGauge*>(GetDlgItem(IDC_STAGING)); gauge && m_nTotalLength > 0)
        gauge->SetValue(int((progress * float(first.m_nLength) + float(m_nStagedLength)) * 100 / float(m_nTotalLength)));
    if (first.m_pTask && first.m_pTask->IsRunning())
        return;
    // Only our own staging jobs report failure; a file another job wrote is
    // checked by its chunks below.
    auto* stage = dynamic_cast<CStageTask*>(first.m_pTask.get());
    if (!first.m_pTask || (stage && !stage->Succeeded())) {
        // The name is copied before StopStaging empties the queue, because first refers to an
        // entry inside it.
        const wxString name = wxString::FromUTF8(first.m_strName);
        StopStaging();
        AfxMessageBox(wxString::Format(LoadFrameworkString(IDS_NOT_STAGED), name), MB_OK | MB_ICONERROR);
        EndDialog(IDCANCEL);
        return;
    }
    first.m_pTask.reset();
    // The length is added before the entry is moved away, and pop_front then drops the emptied
    // entry.
    m_nStagedLength += first.m_nLength;
    m_staged.push_back(std::move(first));
    m_queue.pop_front();
    if (!m_queue.empty()) {
        StageNext();
        return;
    }
    KillTimer(kStagingTimer);
    if (!CheckStagedFiles()) {
        EndDialog(IDCANCEL);
        return;
    }
    // Both flags are set before the thread starts. Set afterwards, m_bBurning could overwrite the
    // false that FinishThread stores when a burn fails at once.
    m_bBurning = true;
    m_bCancel = false;
    SetTimer(kMailboxTimer, 100);
    m_thread = std::thread([this] { BurnThread(); });
}

// Also fills in the data offset and frame count of each entry, which Layout and WriteCopy rely on,
// so it must run before the burn thread starts.
bool CCDBurnerDlg::CheckStagedFiles()
{
    for (CTrackEntry& e : m_staged) {
        std::string error;
        if (!ReadStagedWav(e.m_strPath, e.m_nDataOffset, e.m_nFrames, error)) {
            AfxMessageBox(wxString::Format(LoadFrameworkString(IDS_NOT_STAGED), wxString::FromUTF8(e.m_strName)) +
                              "\n" + wxString::FromUTF8(error),
                          MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return true;
}

void CCDBurnerDlg::OnCancel()
{
    if (!m_queue.empty() && IsTimerRunning(kStagingTimer)) {
        StopStaging();
        EndDialog(IDCANCEL);
        return;
    }
    if (m_bBurning) {
        m_bCancel = true; // the thread ends the copy and the dialog
        return;
    }
    EndDialog(IDCANCEL);
}

// --- the burn thread ---------------------------------------------------------

void CCDBurnerDlg::Post(UINT status)
{
    // Controls belong to the GUI thread, so the burn thread only leaves the value here for the
    // mailbox timer. A newer status replaces one not yet shown, whereas message texts are queued
    // so that none is lost.
    std::lock_guard lock(m_mail.lock);
    m_mail.status = status;
}

void CCDBurnerDlg::PostPercent(int percent)
{
    std::lock_guard lock(m_mail.lock);
    m_mail.burnPercent = percent;
}

void CCDBurnerDlg::PostMessageText(const wxString& text)
{
    std::lock_guard lock(m_mail.lock);
    m_mail.messages.push_back(text);
}

void CCDBurnerDlg::FinishThread(int result)
{
    m_bBurning = false;
    // Result and finished change under one lock, so the timer cannot see the end without its
    // result. The thread must post nothing after this, as the timer stops and the dialog closes.
    std::lock_guard lock(m_mail.lock);
    m_mail.result = result;
    m_mail.finished = true;
}

bool CCDBurnerDlg::WaitForMediumFromThread()
{
    std::unique_lock lock(m_mail.lock);
    m_mail.waitRequested = true;
    m_mail.waitAnswer = 0;
    // Zero means no answer yet. The wait gives up the lock while it sleeps, which lets the timer
    // read the request and store an answer, and the condition is checked again after each wake-up.
    m_mail.changed.wait(lock, [this] { return m_mail.waitAnswer != 0; });
    m_mail.waitRequested = false;
    return m_mail.waitAnswer == IDOK;
}

void CCDBurnerDlg::BurnThread()
{
    CoInitialize();
    // Based on the frames really staged, which may differ from the planned lengths that OnOK
    // checked.
    const std::uint32_t needed = SectorsNeeded(Layout(true));
    int result = IDOK;
    for (int copy = 1; copy <= m_nCopies && result == IDOK; ++copy) {
        auto device = m_pEngine->OpenDevice(m_nDevice);
        if (!device) {
            PostMessageText(CannotOpenDriveText(*m_pEngine));
            result = IDCANCEL;
            break;
        }
        if (device->GetFreeBlocks() == 0) {
            // Released before asking for a disc, because the wait dialog on the GUI thread works
            // with the same drive. Later copies pass here too when the disc in the drive has no
            // room left.
            device.reset();
            if (!WaitForMediumFromThread()) {
                result = IDCANCEL;
                break;
            }
            device = m_pEngine->OpenDevice(m_nDevice);
        }
        if (!device || device->GetFreeBlocks() < needed) {
            PostMessageText(LoadFrameworkString(IDS_NO_SPACE));
            result = IDCANCEL;
            break;
        }
        device.reset();
        m_bCancel = false;
        std::string reason;
        const int code = WriteCopy(reason);
        if (code == -1) {
            result = IDCANCEL; // a cancelled copy ends the burn
        } else if (code != 0) {
            // A failed sector write was reported already; its code is 0.
            wxString text = wxString::Format(LoadFrameworkString(IDS_BURN_ERROR), code == -2 ? 0 : code);
            if (!reason.empty())
                text += "\n" + wxString::FromUTF8(reason);
            PostMessageText(text);
            result = IDCANCEL;
        }
    }
    CoUninitialize();
    FinishThread(result);
}

// Writes one copy from lead-in to lead-out. Returns 0 when done, -1 when cancelled, -2 when
// writing sectors failed and a message was already posted, and otherwise a nonzero error code with
// its text in reason.
int CCDBurnerDlg::WriteCopy(std::string& reason)
{
    Post(IDS_INITIALIZING);
    PostPercent(0);
    auto device = m_pEngine->OpenDevice(m_nDevice);
    if (!device) {
        reason = m_pEngine->GetLastOpenError();
        return 1;
    }
    while (device->IsBusy() && !m_bCancel)
        Pause100ms();
    device->SetWriteSpeed(m_nSpeed);

    const sv::cd::CDSession session = BuildBurnSession(Layout(true));
    for (CTrackEntry& e : m_staged) {
        // The files are opened before the lead-in, so one that cannot be read stops the copy while
        // the disc is still untouched. Opening them anew for each copy also puts the read position
        // and byte count back to the start.
        e.m_pFile = std::fopen(e.m_strPath.c_str(), "rb");
        e.m_nBytesLeft = std::uint64_t(e.m_nFrames) * 4;
        if (!e.m_pFile || std::fseek(e.m_pFile, long(e.m_nDataOffset), SEEK_SET) != 0) {
            reason = "The temporary file of " + e.m_strName + " could not be read.";
            for (CTrackEntry& x : m_staged)
                if (x.m_pFile) {
                    std::fclose(x.m_pFile);
                    x.m_pFile = nullptr;
                }
            return 2;
        }
    }
    auto closing = [&] {
        for (CTrackEntry& e : m_staged)
            if (e.m_pFile) {
                std::fclose(e.m_pFile);
                e.m_pFile = nullptr;
            }
    };

    Post(IDS_LEAD_IN);
    if (!device->WriteLeadIn(session)) {
        // The error is fetched before other calls are made. A device code of 0 is turned into 1,
        // so that the failure is not taken for success.
        const int code = device->GetLastError();
        reason = device->GetLastErrorText();
        closing();
        return code ? code : 1;
    }
    Post(IDS_WRITING);
    std::uint32_t written = 0;
    const std::uint32_t total = session.GetSectorCount();
    bool complete = true;
    bool failed = false;
    for (size_t i = 0; i < m_staged.size() && complete; ++i) {
        // Tracks and staged entries match by position, since the session was built from m_staged
        // in its own order. The pause is written without an entry, which makes it silence, and the
        // audio follows from index 1.
        const sv::cd::CDSessionTrack& t = session.tracks[i];
        if (!WriteSectors(*device, t.index1 - t.start, nullptr, written, total) ||
            !WriteSectors(*device, t.end - t.index1, &m_staged[i], written, total)) {
            PostMessageText(LoadFrameworkString(IDS_UNDERRUN));
            reason = device->GetLastErrorText();
            complete = false;
            failed = true;
        } else if (m_bCancel) {
            complete = false;
        }
    }
    if (complete) {
        Post(IDS_LEAD_OUT);
        const bool ok = device->EndWrite();
        if (!ok)
            reason = device->GetLastErrorText();
        closing();
        return ok ? 0 : (device->GetLastError() ? device->GetLastError() : 1);
    }
    // Reached only when the copy was cancelled or failed: the medium is fixed instead of ending
    // the write normally.
    Post(IDS_FIXING);
    device->FixMedium();
    closing();
    return failed ? -2 : -1;
}

// Writes count sectors in chunks of at most 75, from the entry's file or as silence when entry is
// null. False means that the device failed; a cancel returns true, so the caller has to look at
// m_bCancel itself.
bool CCDBurnerDlg::WriteSectors(sv::cd::ICDDevice& device, std::uint32_t count, CTrackEntry* entry,
                                std::uint32_t& written, std::uint32_t total)
{
    while (count > 0) {
        const std::uint32_t n = std::min<std::uint32_t>(count, kChunkSectors);
        if (m_bCancel)
            return true;
        std::uint8_t* regions[2] = {};
        std::uint32_t counts[2] = {};
        if (!device.GetWriteBuffer(n, &regions[0], &counts[0], &regions[1], &counts[1]))
            return false;
        // The device may hand out its buffer in two pieces, filled in order so the audio runs on
        // from the first into the second. A missing or empty piece is skipped.
        for (int r = 0; r < 2; ++r) {
            if (!regions[r] || counts[r] == 0)
                continue;
            const size_t bytes = size_t(counts[r]) * kSectorBytes;
            std::memset(regions[r], 0, bytes);
            // A short read leaves the rest of the region silent.
            // Only the data chunk's bytes: chunks after it are not audio.
            if (entry && entry->m_pFile && entry->m_nBytesLeft > 0) {
                // Limited to what is left of the audio. A track of 1000 frames fills two sectors
                // of 4704 bytes together; 4000 bytes are read and the last 704 stay silent.
                const size_t want = size_t(std::min<std::uint64_t>(bytes, entry->m_nBytesLeft));
                const size_t got = std::fread(regions[r], 1, want, entry->m_pFile);
                entry->m_nBytesLeft -= got;
            }
        }
        if (!device.CommitWriteBuffer(n))
            return false;
        // The count runs on across pauses and tracks, so the bar covers the whole copy: 75 of 900
        // sectors show as 8 percent.
        written += n;
        count -= n;
        PostPercent(total ? int(double(written) * 100.0 / double(total)) : 100);
    }
    return true;
}
