/*
 * Records from one selected device through a single reader. SelectDevice and SetFormat store the
 * configuration, OpenReader opens an input from a snapshot of it, Read fills blocks from that
 * input and CloseReader gives it up. m_readMutex is held through opening, reading and closing,
 * m_mutex only around the shared fields, so a status call need not wait for a Read that blocks.
 * Where both are needed, m_readMutex is taken first; the other order could deadlock.
 */
#include "input_device.h"

#include <cstdio>

#include "com/out_value.h"
#include "enginedevices/engine_devices.h"
#include "float_block.h"

#include <atomic>

namespace {
// Atomic because it is set and read outside the locks of the devices, which all share it. While it
// is null, the devices refuse IDeviceSettings.
std::atomic<VirtualInputSettingsDialog> g_virtualInputDialog{nullptr};
}

void EngineDevicesSetVirtualInputDialog(VirtualInputSettingsDialog dialog) { g_virtualInputDialog = dialog; }

namespace devices {
namespace {

// Only these two kinds use a field of VirtualInputSettings: the tone its frequency, the file its
// path.
bool IsVirtualWithSettings(DeviceEntry::Kind kind)
{
    return kind == DeviceEntry::Kind::Tone || kind == DeviceEntry::Kind::File;
}

} // namespace

CInputDevice::CInputDevice(DriverKind driver) : Base(driver, kEngineDevicesProductKey) {}

CInputDevice::~CInputDevice()
{
    if (m_input) m_input->Close();
}

HRESULT CInputDevice::CreateDefault(IUnknown* outer, REFIID riid, void** ppv)
{
    return CreateDriverDevice<CInputDevice>(DriverKind::DefaultInput, outer, riid, ppv);
}

HRESULT CInputDevice::CreateVirtual(IUnknown* outer, REFIID riid, void** ppv)
{
    return CreateDriverDevice<CInputDevice>(DriverKind::VirtualInput, outer, riid, ppv);
}

// A bad index changes the status text but not the selection, so m_selected remains valid for the
// list. An open reader keeps its device; the new choice counts from the next OpenReader.
HRESULT CInputDevice::SelectDevice(LONG index)
{
    std::lock_guard guard(m_mutex);
    const auto& list = Devices();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        m_status = "There is no recording device " + std::to_string(index) + " on this driver";
        return E_INVALIDARG;
    }
    m_selected = index;
    m_status = list[static_cast<size_t>(index)].name;
    return S_OK;
}

// Counts from the next OpenReader, since Read goes by m_openChannels. The bit depth is ignored:
// blocks hold floats.
HRESULT CInputDevice::SetFormat(LONG sampleRate, SHORT channels, SHORT)
{
    if (!ValidDeviceFormat(sampleRate, channels)) return E_INVALIDARG;
    std::lock_guard guard(m_mutex);
    m_rate = sampleRate;
    m_channels = channels;
    return S_OK;
}

HRESULT CInputDevice::GetStatusText(BSTR* text)
{
    if (!text) return E_POINTER;
    std::lock_guard guard(m_mutex);
    // No range check is needed: m_selected starts at 0, changes only to a checked index, and the
    // list is never empty.
    if (m_status.empty()) m_status = Devices()[static_cast<size_t>(m_selected)].name;
    *text = SysAllocString(m_status);
    return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CInputDevice::OpenReader(AUDIOREADER* reader)
{
    if (!reader) return E_POINTER;
    *reader = 0;
    std::lock_guard readGuard(m_readMutex);
    std::unique_lock lock(m_mutex);
    if (m_input) return E_ACCESSDENIED;
    const DeviceEntry entry = Devices()[static_cast<size_t>(m_selected)];
    const VirtualInputSettings settings = ReadVirtualInputSettings(m_root);
    const LONG rate = m_rate;
    const SHORT channels = m_channels;
    // Opening can take a while, so it works on copies without m_mutex, and the selection may
    // change meanwhile. m_readMutex stays held, so no second OpenReader can get between the check
    // of m_input above and its assignment below.
    lock.unlock();

    std::string error;
    auto input = OpenInput(entry, settings, rate, channels, &error);
    lock.lock();
    if (!input) {
        m_status = error;
        std::fprintf(stderr, "Sonavelle: %s.\n", error.c_str());
        // A File entry gives STG_E_FILENOTFOUND for every failure, also for an empty path or a
        // file without audio; the status text tells them apart.
        return entry.kind == DeviceEntry::Kind::File ? STG_E_FILENOTFOUND : E_FAIL;
    }
    m_status = entry.name;
    m_input = std::move(input);
    m_openChannels = channels;
    m_captured = 0;
    *reader = kReader;
    return S_OK;
}

HRESULT CInputDevice::CloseReader(AUDIOREADER reader)
{
    std::lock_guard readGuard(m_readMutex);
    std::unique_ptr<CInputBackend> input;
    {
        std::lock_guard guard(m_mutex);
        if (reader != kReader || !m_input) return E_INVALIDARG;
        // Moving the input out under m_mutex leaves m_input null, so a second CloseReader gets
        // E_INVALIDARG. The Close then runs without m_mutex, and status calls go on meanwhile.
        input = std::move(m_input);
    }
    input->Close();
    return S_OK;
}

HRESULT CInputDevice::Read(AUDIOREADER reader, SAFEARRAY* block)
{
    std::lock_guard readGuard(m_readMutex);
    CInputBackend* input;
    size_t channels;
    {
        std::lock_guard guard(m_mutex);
        if (reader != kReader || !m_input) return E_INVALIDARG;
        input = m_input.get(); // stays while m_readMutex is held
        channels = static_cast<size_t>(m_openChannels);
    }
    CFloatBlock data(block);
    if (FAILED(data.Result())) return data.Result();
    // With 2 channels, a block of 1025 elements holds 512 frames and one element left over. The
    // divisor is never 0: m_openChannels comes from a format of 1 to 8 channels.
    const LONG frames = static_cast<LONG>(data.Count() / channels);
    // Elements after the last whole frame are not part of any frame.
    std::fill(data.Data() + static_cast<size_t>(frames) * channels, data.Data() + data.Count(), 0.0f);
    // A block shorter than one frame succeeds without asking the input and counts nothing.
    if (frames == 0) return S_OK;
    if (!input->Read(data.Data(), frames)) {
        // Callers may not look at the result: what they then record is
        // silence, not the previous block again.
        std::fill(data.Data(), data.Data() + data.Count(), 0.0f);
        std::lock_guard guard(m_mutex);
        m_status = "The recording device failed";
        return E_FAIL;
    }
    std::lock_guard guard(m_mutex);
    // GetLength reports this total, which OpenReader sets back to 0 and CloseReader leaves
    // standing.
    m_captured += frames;
    return S_OK;
}

HRESULT CInputDevice::QueryExtraInterface(REFIID riid, void** ppv)
{
    *ppv = nullptr;
    // The answer depends on the current selection, so the same object can refuse the interface now
    // and grant it after another SelectDevice.
    if (riid != IDeviceSettings::iid || !g_virtualInputDialog.load()) return E_NOINTERFACE;
    {
        std::lock_guard guard(m_mutex);
        if (!IsVirtualWithSettings(Devices()[static_cast<size_t>(m_selected)].kind)) return E_NOINTERFACE;
    }
    *ppv = static_cast<IDeviceSettings*>(this);
    AddRef();
    return S_OK;
}

HRESULT CInputDevice::ShowSettings(BSTR registryRoot, void* ownerWindow)
{
    const VirtualInputSettingsDialog dialog = g_virtualInputDialog.load();
    if (!dialog) return E_NOTIMPL;
    std::string root = BstrToUtf8(registryRoot);
    // An empty root falls back on the device's own. The lock covers only this copy, so the device
    // stays usable while the dialog is open.
    if (root.empty()) {
        std::lock_guard guard(m_mutex);
        root = m_root;
    }
    return dialog(VirtualInputSettingsKey(root).c_str(), ownerWindow);
}

HRESULT CInputDevice::Seek(AUDIOREADER, LONGLONG) { return E_NOTIMPL; }

HRESULT CInputDevice::GetFormat(LONG* sampleRate, SHORT* channels)
{
    if (!sampleRate || !channels) return E_POINTER;
    std::lock_guard guard(m_mutex);
    *sampleRate = m_rate;
    *channels = m_channels;
    return S_OK;
}

HRESULT CInputDevice::GetLength(LONGLONG* frames)
{
    std::lock_guard guard(m_mutex);
    return ReturnOut(frames, m_captured);
}

} // namespace devices
