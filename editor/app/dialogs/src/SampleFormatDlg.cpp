/*
 * Lets the user choose a sample rate, resolution and channel count, directly or through a preset,
 * and remembers the choice in a profile section. The preset list holds the built-in entries first
 * and the user's after them, so an entry's position decides where its format comes from. User
 * presets are binary registry values named exactly as they appear in the list. Rate and channels
 * travel through DoDataExchange, while the resolution is kept in m_nBits by its own change
 * handler. The conversion dialog builds on this one and adds a dither choice.
 */
#include "appdialogs/SampleFormatDlg.h"

#include <algorithm>

#include <wx/combobox.h>

#include "appservices/product.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "framework/ddx.h"
#include "framework/msgbox.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace {

constexpr UINT IDS_USER_PRESET = 335;
constexpr UINT IDS_OVERWRITE_PRESET = 339;
// The order must agree with ResolutionIndex and BitsOfIndex, which translate between list position
// and bits.
constexpr const char* kResolutionNames[] = {"8", "16", "24", "32 (IEEE)"};
// ChannelIndex and ChannelsOfIndex rely on this order in the same way.
constexpr const char* kChannelNames[] = {"Mono", "Stereo", "5.1 channel surround", "7.1 channel surround"};
constexpr const char* kDitherNames[] = {"None", "Noise shaping", "Noise shaping and triangular dither"};
constexpr int kDefaultDither = 2;

std::string PresetKeyPath() { return std::string(kProductKey) + "\\FormatUserPresets"; }

// The stored bytes of a preset value, whatever their length; empty when the
// value is missing or not binary.
std::vector<BYTE> ReadPresetBytes(const std::string& name)
{
    std::vector<BYTE> data;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, PresetKeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return data;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first query passes no buffer and yields only type and size. Anything over 64 bytes is
    // treated like a missing value, so a damaged entry cannot cause a large allocation.
    if (RegQueryValueEx(key, name.c_str(), &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY &&
        size <= 64) {
        data.resize(size);
        // The call updates size to the bytes really delivered, and the vector is cut to that. If
        // the value grew since the first query, the call fails and the result is empty.
        if (RegQueryValueEx(key, name.c_str(), &type, data.data(), &size) != ERROR_SUCCESS)
            data.clear();
        else
            data.resize(size);
    }
    RegCloseKey(key);
    return data;
}

} // namespace

CSampleFormatDlg::CSampleFormatDlg(UINT nIDTemplate) : CSampleFormatDlg(nIDTemplate, kSection) {}

CSampleFormatDlg::CSampleFormatDlg(UINT nIDTemplate, const char* section)
    : CBaseDialog(nIDTemplate, static_cast<CWnd*>(nullptr)), m_strSection(section)
{
    m_nRate = static_cast<int>(GetProfileInt(section, "SampleRate", 44100));
    m_nBits = static_cast<int>(GetProfileInt(section, "Resolution", 16));
    m_nChannels = static_cast<int>(GetProfileInt(section, "Channels", 2));
    // Values from an older or damaged profile start from the defaults.
    if (!IsUsableSampleFormat(CSampleFormat{m_nRate, m_nBits, m_nChannels})) {
        // One unusable value discards all three, so stored and default values are never mixed.
        m_nRate = 44100;
        m_nBits = 16;
        m_nChannels = 2;
    }
    // Without the key the dialog still works with the built-in presets: the user names come back
    // empty, adding refuses and removing does nothing.
    m_bKeyOpen = m_keyPresets.Open(HKEY_CURRENT_USER, PresetKeyPath()) == ERROR_SUCCESS;
}

// OnPresetChanged finds a format by position through RomPreset, so the names must keep its order
// and number kRomPresetCount.
std::vector<wxString> CSampleFormatDlg::RomPresetNames() const
{
    return {"[ROM] CD Quality", "[ROM] DAT Quality", "[ROM] DAT Long Play Quality", "[ROM] DVD Mastering Quality",
            "[ROM] Voice Memo Quality"};
}

// Null when the control is missing or is no combo box, which is why callers test the result.
wxComboBox* CSampleFormatDlg::Combo(UINT id) const { return dynamic_cast<wxComboBox*>(GetDlgItem(int(id))); }

std::vector<wxString> CSampleFormatDlg::GetUserPresetNames()
{
    std::vector<wxString> out;
    if (!m_bKeyOpen)
        return out;
    std::vector<std::string> names;
    m_keyPresets.EnumValueNames(names);
    for (const auto& n : names)
        out.push_back(wxString::FromUTF8(n));
    return out;
}

BOOL CSampleFormatDlg::OnInitDialog()
{
    // Built-in names must come first: OnPresetChanged and RemoveUserPreset take every position
    // from kRomPresetCount on as a user preset.
    if (wxComboBox* presets = Combo(IDC_PRESET)) {
        for (const wxString& name : RomPresetNames())
            presets->Append(name);
        for (const wxString& name : GetUserPresetNames())
            presets->Append(name);
    }
    if (wxComboBox* resolution = Combo(IDC_RESOLUTION))
        for (const char* name : kResolutionNames)
            resolution->Append(name);
    if (wxComboBox* channels = Combo(IDC_CHANNELS))
        for (const char* name : kChannelNames)
            channels->Append(name);
    CBaseDialog::OnInitDialog();
    // DoDataExchange does not cover the resolution, so its selection is set by hand.
    if (wxComboBox* resolution = Combo(IDC_RESOLUTION))
        resolution->SetSelection(ResolutionIndex(m_nBits));
    // Only the first built-in preset is recognised at the start; any other format leaves the
    // preset list without a selection.
    if (wxComboBox* presets = Combo(IDC_PRESET))
        presets->SetSelection(CSampleFormat{m_nRate, m_nBits, m_nChannels} == RomPreset(0) ? 0 : wxNOT_FOUND);
    AddNotify(IDC_PRESET, CBN_SELCHANGE, [this] { OnPresetChanged(); });
    AddNotify(IDC_RESOLUTION, CBN_SELCHANGE, [this] { OnResolutionChanged(); });
    AddCommand(IDC_ADD, [this] { OnAdd(); });
    AddCommand(IDC_REMOVE, [this] { OnRemove(); });
    return TRUE;
}

void CSampleFormatDlg::DoDataExchange(CDataExchange* pDX)
{
    // The local starts from the member, so the loading pass shows the current rate, and the member
    // is assigned only in the saving pass.
    int rate = m_nRate;
    DDX_Text(pDX, IDC_RATE, rate);
    DDV_MinMaxInt(pDX, rate, 1, 512000);
    int channelIndex = ChannelIndex(m_nChannels);
    if (pDX->m_bSaveAndValidate) {
        DDX_CBIndex(pDX, IDC_CHANNELS, channelIndex);
        m_nRate = rate;
        // A position that gives no positive channel count, such as an empty selection, keeps the
        // previous count.
        if (ChannelsOfIndex(channelIndex) > 0)
            m_nChannels = ChannelsOfIndex(channelIndex);
    } else if (channelIndex >= 0) {
        DDX_CBIndex(pDX, IDC_CHANNELS, channelIndex);
    }
}

// Call this after changing the format members; UpdateData alone would leave the old resolution on
// display.
void CSampleFormatDlg::ShowFormat()
{
    UpdateData(FALSE);
    if (wxComboBox* resolution = Combo(IDC_RESOLUTION))
        resolution->SetSelection(ResolutionIndex(m_nBits));
}

void CSampleFormatDlg::OnPresetChanged()
{
    wxComboBox* presets = Combo(IDC_PRESET);
    if (!presets)
        return;
    const int index = presets->GetSelection();
    if (index < 0)
        return;
    CSampleFormat format;
    if (index < kRomPresetCount) {
        format = RomPreset(index);
    } else {
        // The list text doubles as the registry value name. A missing or undecodable record
        // returns early and leaves the current format untouched.
        const auto stored = DecodePresetRecord(ReadPresetBytes(presets->GetString(unsigned(index)).utf8_string()));
        if (!stored)
            return;
        format = *stored;
    }
    m_nRate = format.nRate;
    m_nBits = format.nBits;
    m_nChannels = format.nChannels;
    ShowFormat();
}

// Records the choice at once, because no later exchange reads this combo box.
void CSampleFormatDlg::OnResolutionChanged()
{
    if (wxComboBox* resolution = Combo(IDC_RESOLUTION); resolution && resolution->GetSelection() >= 0)
        m_nBits = BitsOfIndex(resolution->GetSelection());
}

void CSampleFormatDlg::OnAdd()
{
    CAddPresetDlg dlg(wxString(), this);
    if (dlg.DoModal() != IDOK)
        return;
    AddUserPreset(dlg.m_strName);
}

// The prefix string and up to 80 characters of the name form both the registry value name and the
// list entry. Returns false when the user declines to overwrite, a field is rejected, the key is
// not open or the write fails; the list gains an entry only after a successful write.
bool CSampleFormatDlg::AddUserPreset(const wxString& name)
{
    const wxString displayName = LoadFrameworkString(IDS_USER_PRESET) + " " + name.Left(80);
    const std::vector<wxString> existing = GetUserPresetNames();
    const bool known = std::find(existing.begin(), existing.end(), displayName) != existing.end();
    if (known && AfxMessageBox(IDS_OVERWRITE_PRESET, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // Fetches the typed rate and chosen channels before the record is encoded; m_nBits is already
    // current.
    if (!UpdateData(TRUE) || !m_bKeyOpen)
        return false;
    const auto record = EncodePresetRecord(CSampleFormat{m_nRate, m_nBits, m_nChannels});
    if (m_keyPresets.WriteBinary(displayName.utf8_string(), record.data(), DWORD(record.size())) != ERROR_SUCCESS)
        return false;
    // An overwritten preset already has its entry, so it is not appended a second time.
    if (wxComboBox* presets = Combo(IDC_PRESET); presets && presets->FindString(displayName, true) == wxNOT_FOUND)
        presets->Append(displayName);
    return true;
}

void CSampleFormatDlg::OnRemove()
{
    CRemovePresetDlg dlg(this);
    // The choices come from the registry alone, so built-in presets are not offered for removal.
    dlg.m_names = GetUserPresetNames();
    if (dlg.DoModal() != IDOK || dlg.m_strName.empty())
        return;
    RemoveUserPreset(dlg.m_strName);
}

void CSampleFormatDlg::RemoveUserPreset(const wxString& displayName)
{
    if (!m_bKeyOpen)
        return;
    if (wxComboBox* presets = Combo(IDC_PRESET)) {
        // Exactly that name: a preset whose name starts with it stays. The
        // built-in entries are never removed.
        for (unsigned i = kRomPresetCount; i < presets->GetCount(); ++i)
            if (presets->GetString(i) == displayName) {
                presets->Delete(i);
                // Deleting shifts the later entries down, so the loop must not go on with its old
                // position.
                break;
            }
    }
    m_keyPresets.DeleteValue(displayName.utf8_string());
}

// A rejected field keeps the dialog open with nothing stored. m_strSection is the section the
// constructor read, so a derived dialog remembers its own format.
void CSampleFormatDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    WriteProfileInt(m_strSection.c_str(), "SampleRate", m_nRate);
    WriteProfileInt(m_strSection.c_str(), "Resolution", m_nBits);
    WriteProfileInt(m_strSection.c_str(), "Channels", m_nChannels);
    EndDialog(IDOK);
}

CConvertFormatDlg::CConvertFormatDlg() : CSampleFormatDlg(IDD, kSection)
{
    m_nDither = static_cast<int>(GetProfileInt(kSection, "Dither", kDefaultDither));
    if (m_nDither < 0 || m_nDither > 2)
        m_nDither = kDefaultDither;
}

std::vector<wxString> CConvertFormatDlg::RomPresetNames() const
{
    return {"CD Quality", "DAT Quality", "DAT Long Play Quality", "Super Audio CD Quality", "Voice Memo Quality"};
}

// The dither list is filled before the base step, since the exchange started there reaches this
// class's DoDataExchange, which selects by position.
BOOL CConvertFormatDlg::OnInitDialog()
{
    if (auto* dither = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DITHER)))
        for (const char* name : kDitherNames)
            dither->Append(name);
    return CSampleFormatDlg::OnInitDialog();
}

void CConvertFormatDlg::DoDataExchange(CDataExchange* pDX)
{
    CSampleFormatDlg::DoDataExchange(pDX);
    int dither = m_nDither;
    DDX_CBIndex(pDX, IDC_DITHER, dither);
    // An empty selection does not overwrite the previous dither mode.
    if (pDX->m_bSaveAndValidate && dither >= 0 && dither <= 2)
        m_nDither = dither;
}

void CConvertFormatDlg::OnOK()
{
    // Validates before storing, so a rejected form does not change the saved dither. The base OnOK
    // must come last because it closes the dialog.
    if (!UpdateData(TRUE))
        return;
    WriteProfileInt(kSection, "Dither", m_nDither);
    CSampleFormatDlg::OnOK();
}
