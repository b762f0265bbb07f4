// The document's edit commands beyond single engine calls: reverse, DC
// offset, normalize, noise analysis and format conversion as tasks;
// interpolation and the loop cross-fade directly on the audio; the
// property sheet.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DocWaitCursor.h"
#include "appdialogs/DocumentRules.h"
#include "appdialogs/NormalizeDlg.h"
#include "appdialogs/PropertyPages.h"
#include "appdialogs/SampleFormatDlg.h"
#include "appdoc/AudioDoc.h"
#include "appdoc/DocCommandServices.h"
#include "appdoc/DocumentServices.h"
#include "appdoc/TrackSplitting.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "effecttasks/ConvertFormatTask.h"
#include "effecttasks/DCOffsetTask.h"
#include "effecttasks/NormalizeTask.h"
#include "effecttasks/ReverseTask.h"
#include "framework/msgbox.h"
#include "framework/wnd.h"
#include "win32/bstr.h"
#include "win32/safearray.h"

namespace {

// Edits build their new audio in the document's temporary storage, which is one reason they refuse
// to start while the document is busy. Reverse, DC offset, normalize and format conversion hand
// that storage to a task through StartTask. Interpolation and the loop cross-fade instead read
// float blocks, change them in memory, write them with StoreBlocks and swap the stored content for
// the old stretch. Both save the anchors before that swap, restore them after it and then drop the
// storage content. Noise analysis is given no storage, and TakeNoiseProfile keeps a profile for a
// later noise reduction. The property sheet changes the document's fields and sampler info, not
// its samples.
constexpr UINT IDS_PROPERTIES = 200;
constexpr UINT ID_NOISE_REDUCTION = 1604;
constexpr const char* kInterpolateStep = "Interpolate";
constexpr std::int64_t kInterpolateWindowFactor = 10;

// Empty until SetAudioObjectOpener installs one; until then OpenAudioObjectWindow returns false.
AudioObjectOpener g_opener;

// A float block of `frames` x `channels` read from `source` at `start`;
// empty when the read failed or came back short.
std::vector<float> ReadFrames(IAudioSource* source, AUDIOREADER reader, std::int64_t start, std::int64_t frames,
                              int channels)
{
    std::vector<float> out;
    // The product of frames and channels is cast to ULONG below, so callers must bound it before
    // they call.
    if (frames <= 0 || FAILED(source->Seek(reader, start)))
        return out;
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(frames * channels));
    if (!block)
        return out;
    // The element count is checked after a successful Read, so a short block is never passed on as
    // a full one. Callers therefore need only test for an empty vector.
    if (SUCCEEDED(source->Read(reader, block)) && std::int64_t(SafeArrayGetTotalCount(block)) == frames * channels) {
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        out.assign(static_cast<float*>(data), static_cast<float*>(data) + frames * channels);
        SafeArrayUnaccessData(block);
    }
    SafeArrayDestroy(block);
    return out;
}

// Writes the blocks to the storage as its new content; the content, or null.
CComPtr<IAudioSource> StoreBlocks(ITempStorage* storage, LONG rate, SHORT channels,
                                  std::initializer_list<const std::vector<float>*> blocks)
{
    auto sink = CComPtr<ITempStorage>(storage).As<IAudioSink>();
    if (!sink || FAILED(sink->SetFormat(rate, channels)) || FAILED(sink->Begin()))
        return nullptr;
    // After a failed write the remaining blocks are skipped, but the loop still leads to End, so
    // each successful Begin gets its End.
    bool ok = true;
    for (const std::vector<float>* b : blocks) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(b->size()));
        if (!block) {
            ok = false;
            break;
        }
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        std::memcpy(data, b->data(), b->size() * sizeof(float));
        SafeArrayUnaccessData(block);
        ok = ok && SUCCEEDED(sink->Write(block));
        SafeArrayDestroy(block);
    }
    // End comes first in the condition on purpose: with !ok in front, a failed write would skip
    // it.
    if (FAILED(sink->End()) || !ok)
        return nullptr;
    CComPtr<IAudioSource> content;
    if (storage->GetSource(&content) != S_OK)
        return nullptr;
    return content;
}

} // namespace

// Hands back the previous opener, so a caller can put it back later.
AudioObjectOpener SetAudioObjectOpener(AudioObjectOpener opener) { return std::exchange(g_opener, std::move(opener)); }

bool OpenAudioObjectWindow(IUnknown* audio, const wxString& title) { return g_opener && g_opener(audio, title); }

BOOL CAudioDoc::Reverse(const CSection& range, DWORD channelMask)
{
    auto sink = m_pTempStorage.As<IAudioSink>();
    if (IsBusy() || !sink)
        return FALSE;
    return StartTask(new CReverseTask(m_pAudio, sink, range, channelMask));
}

BOOL CAudioDoc::RemoveDCOffset(const CSection& range, DWORD channelMask)
{
    auto sink = m_pTempStorage.As<IAudioSink>();
    if (IsBusy() || !sink)
        return FALSE;
    return StartTask(new CDCOffsetTask(m_pAudio, sink, range, channelMask));
}

// Only asks for the level and mode. StartNormalize does the work and tests IsBusy again, since a
// task may have started while the dialog was open.
BOOL CAudioDoc::Normalize(DWORD channelMask, const CSection& range)
{
    if (IsBusy())
        return FALSE;
    CNormalizeDlg dlg;
    if (dlg.DoModal() != IDOK)
        return FALSE;
    return StartNormalize(channelMask, range, dlg.m_fTargetLevel, dlg.m_nRMS != 0);
}

BOOL CAudioDoc::StartNormalize(DWORD channelMask, const CSection& range, float targetLevel, bool rms)
{
    auto sink = m_pTempStorage.As<IAudioSink>();
    if (IsBusy() || !sink)
        return FALSE;
    return StartTask(new CNormalizeTask(m_pAudio, sink, range, channelMask, targetLevel, rms));
}

BOOL CAudioDoc::AnalyzeNoise(const CSection& range, DWORD channelMask, bool automatic)
{
    if (IsBusy())
        return FALSE;
    return StartTask(new CNoiseAnalysisTask(range, this, m_pAudio, channelMask, automatic));
}

void CAudioDoc::TakeNoiseProfile(const std::vector<float>& profile, bool automatic)
{
    // The old profile goes first. If the new array can't be created, the document is left without
    // a profile, and the next noise reduction loads its last settings instead.
    m_noiseProfile.Destroy();
    if (!m_noiseProfile.Create(VT_R4, ULONG(profile.size())))
        return;
    if (void* data = m_noiseProfile.AccessData())
        std::memcpy(data, profile.data(), profile.size() * sizeof(float));
    m_noiseProfile.UnaccessData();
    // An automatic analysis goes straight on to noise reduction by posting its command to the main
    // window. Otherwise the analysis dialog gets its chance to show.
    if (automatic) {
        if (CWnd* main = AfxGetMainWnd())
            main->PostCommand(ID_NOISE_REDUCTION);
        return;
    }
    CNoiseAnalysisDlg::ShowIfWanted();
}

// Asks only for the class factory, so the test creates no filter. Interpolate creates its
// transform from the same class.
bool CAudioDoc::CanInterpolate()
{
    CComPtr<IClassFactory> factory;
    return SUCCEEDED(CoGetClassObject(CLSID_ClickFilter, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.AsVoidOut())) &&
           factory;
}

// Runs to its end within the call, without a task. Until the undoable edit begins, a failure
// returns false with the audio unchanged.
bool CAudioDoc::Interpolate(const CSection& selection, DWORD channelMask)
{
    if (IsBusy())
        return false;
    const std::int64_t length = GetLength();
    const std::int64_t s = selection.m_nStart;
    const std::int64_t e = selection.m_nEnd;
    // Empty and reversed selections are refused, as are those reaching outside the audio. The
    // window arithmetic below relies on this.
    if (s < 0 || e <= s || e > length)
        return false;
    const int rate = GetSampleRate();
    const short channels = GetChannelCount();
    CComPtr<IAudioTransform> transform;
    if (FAILED(CoCreateInstance(CLSID_ClickFilter, transform, CLSCTX_ALL)) || !transform)
        return false;
    transform->SetFormat(rate, channels);
    auto interpolator = transform.As<IInterpolator>();
    auto source = m_pAudio.As<IAudioSource>();
    if (!interpolator || !source)
        return false;

    // The window puts the selection in its middle and is clamped to the
    // audio: exactly what is read is written back.
    const std::int64_t wanted = kInterpolateWindowFactor * (e - s);
    // For 1000 to 1100, wanted is 1000 and the window runs from 550 to 1550. For 100 to 200,
    // middle is -350, so the window is 0 to 650: what is cut off at one end is not added at the
    // other.
    const std::int64_t middle = (s + e - wanted) / 2;
    const std::int64_t ws = std::max<std::int64_t>(0, middle);
    const std::int64_t we = std::min(length, middle + wanted);
    const std::int64_t w = we - ws;
    // Keeps the sample count within 31 bits, so the casts to ULONG and LONG below lose nothing.
    if (w * channels > 0x7FFFFFFF)
        return false;

    CDocWaitCursor wait;
    AUDIOREADER reader = 0;
    if (FAILED(source->OpenReader(&reader)))
        return false;
    std::vector<float> block = ReadFrames(source, reader, ws, w, channels);
    source->CloseReader(reader);
    if (block.empty())
        return false;
    SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 0, ULONG(block.size()));
    if (!array)
        return false;
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::memcpy(data, block.data(), block.size() * sizeof(float));
    SafeArrayUnaccessData(array);
    // The array is changed in place, and the selection is given relative to the window. With the
    // window 550 to 1550, the selection 1000 to 1100 becomes 450 to 550.
    const HRESULT hr = interpolator->Interpolate(array, LONG(s - ws), LONG(e - ws), channelMask);
    // The interpolator keeps the block's length; anything else is refused.
    bool ok = SUCCEEDED(hr) && std::int64_t(SafeArrayGetTotalCount(array)) == w * channels;
    if (ok) {
        SafeArrayAccessData(array, &data);
        std::memcpy(block.data(), data, block.size() * sizeof(float));
        SafeArrayUnaccessData(array);
    }
    SafeArrayDestroy(array);
    if (!ok)
        return false;
    CComPtr<IAudioSource> content = StoreBlocks(m_pTempStorage, rate, channels, {&block});
    LONGLONG stored = 0;
    // The stored length must equal the window's, or the swap would shift all audio behind it.
    if (!content || FAILED(content->GetLength(&stored)) || stored != w) {
        DropStorageContent();
        return false;
    }
    // The anchors are saved before the edit opens, so the failure path below has to clear them as
    // well.
    SaveAnchors(m_pAudio);
    if (!BeginUndoableEdit(kInterpolateStep)) {
        m_savedAnchors.clear();
        DropStorageContent();
        return false;
    }
    // Delete closes the gap at ws and InsertRange fills it again with w frames, so the order
    // matters and the total length stays the same.
    m_pAudio->Delete(ws, we);
    m_pAudio->InsertRange(ws, content, 0, w);
    RestoreAnchors(m_pAudio, CSection(ws, we), w);
    EndUndoableEdit(true);
    DropStorageContent();
    // The views redraw as after a task.
    Notify(HINT_TASK_FINISHED);
    return true;
}

// Blends the audio around the loop's end with that around its start, using four blocks of h
// frames. With s = 1000, e = 5000 and h = 200 it reads 800 to 1000, 1000 to 1200, 4800 to 5000 and
// 5000 to 5200, then replaces 4800 to 5200.
bool CAudioDoc::CrossfadeLoop(int percent, bool equalPower, const CSection& loop)
{
    if (IsBusy())
        return false;
    const std::int64_t s = loop.m_nStart;
    const std::int64_t e = loop.m_nEnd;
    const std::int64_t h = CrossfadeLength(s, e, GetLength(), percent);
    const short channels = GetChannelCount();
    auto source = m_pAudio.As<IAudioSource>();
    // The limit is half that of a single block, because c and d together put 2 * h frames into the
    // storage.
    if (h <= 0 || channels <= 0 || !source || h * channels > 0x3FFFFFFF)
        return false;
    AUDIOREADER reader = 0;
    if (FAILED(source->OpenReader(&reader)))
        return false;
    std::vector<float> a = ReadFrames(source, reader, s - h, h, channels);
    std::vector<float> b = ReadFrames(source, reader, s, h, channels);
    std::vector<float> c = ReadFrames(source, reader, e - h, h, channels);
    std::vector<float> d = ReadFrames(source, reader, e, h, channels);
    source->CloseReader(reader);
    // ReadFrames gives an empty block for a failed or short read, so this also stops a fade that
    // would need frames beyond the audio.
    if (a.empty() || b.empty() || c.empty() || d.empty())
        return false;
    CrossfadeBlocks(a.data(), b.data(), c.data(), d.data(), h, channels, equalPower);
    // Only c and d go back. They are written one after the other, so they form the continuous
    // stretch from e - h to e + h.
    CComPtr<IAudioSource> content = StoreBlocks(m_pTempStorage, GetSampleRate(), channels, {&c, &d});
    LONGLONG stored = 0;
    if (!content || FAILED(content->GetLength(&stored)) || stored != 2 * h) {
        DropStorageContent();
        return false;
    }
    // The stretch keeps its length: every marker keeps its place, also
    // those inside it, which the rewrite would otherwise drop or move.
    SaveAnchors(m_pAudio);
    m_pAudio->Delete(e - h, e + h);
    m_pAudio->InsertRange(e - h, content, 0, 2 * h);
    RestoreAnchors(m_pAudio, CSection(e - h, e + h), 2 * h);
    DropStorageContent();
    return true;
}

void CAudioDoc::OnProperties()
{
    // Checked before the sheet opens, because ApplyProperties can't store anything without this
    // interface.
    auto sampler = m_pAudio.As<ISamplerInfo>();
    if (!sampler) {
        AfxMessageBox(IDS_REINSTALL, MB_OK | MB_ICONERROR);
        return;
    }
    CMetaTagPage tags;
    tags.m_strTitle = m_strTagTitle;
    tags.m_strArtist = m_strTagArtist;
    tags.m_strAlbum = m_strTagAlbum;
    tags.m_strYear = m_strTagYear;
    tags.m_strGenre = m_strTagGenre;
    CTempoKeyPage tempo(GetLength(), GetSampleRate());
    tempo.m_strMeterNum = wxString::Format("%d", m_nMeterBeats);
    tempo.m_strMeterDen = wxString::Format("%d", m_nMeterUnit);
    tempo.m_nBeats = m_nBeats;
    tempo.m_fTempo = m_fTempo;
    tempo.m_nKey = KeyToPageIndex(m_nKey);
    // These defaults stand if GetSamplerInfo fails without filling them, as its result is not
    // checked.
    LONG note = 60;
    DWORD fraction = 0;
    sampler->GetSamplerInfo(&note, &fraction);
    // A stored value outside the range is shown clamped, and OK then writes the clamped value
    // back: a note of 200 appears as 127 and is saved as 127.
    tempo.m_nNote = std::clamp<int>(note, 0, 127);
    tempo.m_nFineTune = std::clamp(PitchFractionToCents(fraction), 0, 99);
    CPropertySheet sheet(IDS_PROPERTIES);
    sheet.m_bShowApply = false;
    sheet.AddPage(&tags);
    sheet.AddPage(&tempo);
    if (sheet.DoModal() != IDOK)
        return;
    ApplyProperties(tags, tempo);
}

// The interface is tested before the first assignment, so a false return leaves the document's
// properties as they were.
bool CAudioDoc::ApplyProperties(CMetaTagPage& tags, CTempoKeyPage& tempo)
{
    auto sampler = m_pAudio.As<ISamplerInfo>();
    if (!sampler)
        return false;
    m_strTagTitle = tags.m_strTitle;
    m_strTagArtist = tags.m_strArtist;
    m_strTagAlbum = tags.m_strAlbum;
    m_strTagYear = tags.m_strYear;
    m_strTagGenre = tags.m_strGenre;
    long numerator = 0;
    // Text that is no number, or a number below 1, gives 1 beat. An unreadable denominator instead
    // keeps the document's current unit.
    if (!tempo.m_strMeterNum.ToLong(&numerator) || numerator < 1)
        numerator = 1;
    long denominator = 4;
    if (!tempo.m_strMeterDen.ToLong(&denominator))
        denominator = m_nMeterUnit;
    // Both values are limited before the cast to short: 40000 becomes 32767 instead of wrapping to
    // a negative number.
    m_nMeterBeats = short(std::min<long>(numerator, 0x7FFF));
    m_nMeterUnit = short(std::clamp<long>(denominator, -0x8000, 0x7FFF));
    m_nBeats = tempo.m_nBeats;
    // A tempo that is NaN, infinite, zero or negative is ignored, and the document keeps its
    // previous one.
    if (std::isfinite(tempo.m_fTempo) && tempo.m_fTempo > 0.0f)
        m_fTempo = tempo.m_fTempo;
    m_nKey = short(PageIndexToKey(tempo.m_nKey));
    sampler->SetSamplerInfo(std::clamp(tempo.m_nNote, 0, 127), CentsToPitchFraction(std::clamp(tempo.m_nFineTune, 0, 99)));
    // Set on each OK, even if no value differs from before.
    SetModifiedFlag(TRUE);
    Notify(HINT_FRAME_UPDATE);
    return true;
}

void CAudioDoc::OnConvertFormat()
{
    // Tested here so the dialog isn't shown in vain, and again in StartConvertFormat because a
    // task may have started meanwhile.
    if (IsBusy())
        return;
    CConvertFormatDlg dlg;
    if (dlg.DoModal() != IDOK)
        return;
    StartConvertFormat(dlg.m_nRate, short(dlg.m_nChannels), short(dlg.m_nBits), dlg.m_nDither);
}

// Takes no range or channel mask, and passes the task the temporary storage itself, where the
// other edits pass its sink.
BOOL CAudioDoc::StartConvertFormat(long rate, short channels, short bits, long ditherMode)
{
    if (IsBusy())
        return FALSE;
    return StartTask(new CConvertFormatTask(m_pAudio, m_pTempStorage, rate, channels, bits, ditherMode));
}
