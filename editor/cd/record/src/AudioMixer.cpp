/*
 * Maps volumes and multiplexer choices between the recording page's terms and a mixer backend held
 * by the object. Opening picks the installed opener if there is one, otherwise the ALSA mixer
 * found through the default input driver's device name. Every other call checks the held backend
 * first, so a failed open needs no special handling by the caller.
 */
#include "record/AudioMixer.h"

#include <cmath>
#include <utility>

#include "com/com.h"
#include "enginedevices/audio_devices.h"
#include "win32/bstr.h"

namespace {

std::unique_ptr<sv::mixer::IMixerBackend> OpenDeviceMixer(UINT waveInDevice)
{
    // The card is the one behind the default input driver's device.
    std::string name;
    CComPtr<IAudioDriver> driver;
    // If either step fails, the name stays empty and the mixer is still requested with it.
    if (SUCCEEDED(CoCreateInstance(CLSID_DefaultInputDriver, driver))) {
        CComBSTR text;
        if (SUCCEEDED(driver->GetDeviceName(static_cast<LONG>(waveInDevice), &text)))
            name = text.ToUtf8();
    }
    return sv::mixer::OpenAlsaMixer(name);
}

CAudioMixer::Opener& OpenerRef()
{
    // Constructed on first use, so it is ready even when another file's static initialiser calls
    // SetOpener.
    static CAudioMixer::Opener opener;
    return opener;
}

} // namespace

CAudioMixer::Opener CAudioMixer::SetOpener(Opener opener)
{
    return std::exchange(OpenerRef(), std::move(opener));
}

CAudioMixer::CAudioMixer() { Open(0); }

CAudioMixer::~CAudioMixer() = default;

BOOL CAudioMixer::Open(UINT waveInDevice)
{
    // Releases the old mixer before the new one is opened; the assignment alone would hold both
    // for a moment.
    m_hMixer.reset();
    m_hMixer = OpenerRef() ? OpenerRef()(waveInDevice) : OpenDeviceMixer(waveInDevice);
    return m_hMixer != nullptr;
}

DWORD CAudioMixer::GetSourceLineID(int source)
{
    if (!m_hMixer || source < 0 || source >= m_hMixer->GetLineCount())
        return static_cast<DWORD>(-1);
    return static_cast<DWORD>(source);
}

bool CAudioMixer::GetSourceNames(CStringList& names)
{
    if (!m_hMixer)
        return false;
    const int n = m_hMixer->GetLineCount();
    for (int i = 0; i < n; ++i) {
        std::string name;
        // Names appended before a failing line stay in the caller's list.
        if (!m_hMixer->GetLineName(i, name))
            return false;
        names.push_back(wxString::FromUTF8(name));
    }
    return true;
}

bool CAudioMixer::GetSourceVolume(float& volume, int source)
{
    long lo = 0, hi = 0, value = 0;
    if (!m_hMixer || !m_hMixer->GetVolumeRange(source, lo, hi) || !m_hMixer->GetVolume(source, value))
        return false;
    // An empty range has no position to report.
    if (hi == lo)
        return false;
    volume = static_cast<float>(static_cast<double>(value - lo) / static_cast<double>(hi - lo));
    return true;
}

bool CAudioMixer::SetSourceVolume(int source, float volume)
{
    long lo = 0, hi = 0;
    if (!m_hMixer || !m_hMixer->GetVolumeRange(source, lo, hi))
        return false;
    // Only the offset is truncated, before the minimum is added: range -10 to 21 at 0.5 gives
    // 15.5, then 15, so 5 is set. The volume is not clamped here.
    const double step = std::trunc(static_cast<double>(volume) * static_cast<double>(hi - lo));
    return m_hMixer->SetVolume(source, lo + static_cast<long>(step));
}

CString CAudioMixer::GetMuxItemName(int item)
{
    std::string name;
    if (!m_hMixer || !m_hMixer->GetMuxItemName(item, name))
        return {};
    return wxString::FromUTF8(name);
}

CString CAudioMixer::GetSelectedMuxItem()
{
    std::vector<bool> values;
    if (!m_hMixer || !m_hMixer->GetMuxValues(values))
        return {};
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i])
            return GetMuxItemName(static_cast<int>(i));
    return {};
}

bool CAudioMixer::SelectMuxItem(const CString& name)
{
    if (!m_hMixer)
        return false;
    const int n = m_hMixer->GetMuxItemCount();
    if (n < 0)
        return false;
    std::vector<bool> values(static_cast<std::size_t>(n), false);
    // An unreadable item compares as an empty name. If nothing matches, the all-false list is
    // still sent.
    for (int i = 0; i < n; ++i)
        values[static_cast<std::size_t>(i)] = GetMuxItemName(i) == name;
    return m_hMixer->SetMuxValues(values);
}
