/*
 * Fills the spectrum, spectrogram and wavelet dialogs from their profile sections and writes
 * accepted values back there. OnInitDialog swaps plain template fields for spin controls, and the
 * later reads by id depend on that swap. OnOK checks the ranges and the kind's own limits before
 * its first write, so a refused entry leaves the profile untouched and the dialog open. The shared
 * base handles the controls, the range checks and the range entries, with half the sample rate as
 * the upper frequency limit.
 */
#include "effectsanalysis/AnalysisDialogs.h"

#include <algorithm>
#include <cstdint>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/spinctrl.h>

#include "effectsanalysis/AnalysisSettings.h"
#include "effectsanalysis/AnalysisStrings.h"
#include "framework/msgbox.h"
#include "win32/profile.h"

namespace {

// Powers of two within the limits of RoundFftSize, so a size picked here passes the analysis's
// guard unchanged.
constexpr int kFftSizes[] = {128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072};
// The position in this list is the palette number kept in the profile, so the order must stay that
// of CColorMap's palettes.
const char* const kPaletteNames[] = {"Color spectrum", "Black on white", "White on black", "Sepia"};
constexpr int kAmplitudeMin = -200, kAmplitudeMax = 100;
// Narrower than the 2 .. 16384 the analysis accepts for a width: a hand-edited 5000 is shown, and
// on OK stored, as 2000.
constexpr int kSizeMin = 100, kSizeMax = 2000;

int ProfileInt(const char* section, const char* entry, int fallback)
{
    // The cast turns an unsigned profile result back into a signed one, which negative amplitudes
    // such as -100 need.
    return static_cast<int>(GetProfileInt(section, entry, fallback));
}

} // namespace

CAnalysisDlg::CAnalysisDlg(UINT nIDTemplate, int sampleRate, CWnd* pParent)
    : CBaseDialog(nIDTemplate, pParent), m_nSampleRate(sampleRate)
{
}

// Null when the control is missing or still the template's plain field, that is, before MakeSpin
// ran for this id.
wxSpinCtrl* CAnalysisDlg::GetSpin(UINT nID) const { return dynamic_cast<wxSpinCtrl*>(GetDlgItem(static_cast<int>(nID))); }

int CAnalysisDlg::GetSpinValue(UINT nID) const
{
    wxSpinCtrl* spin = GetSpin(nID);
    return spin ? spin->GetValue() : 0;
}

void CAnalysisDlg::SetSpinValue(UINT nID, int value)
{
    if (wxSpinCtrl* spin = GetSpin(nID))
        spin->SetValue(value);
}

// Puts a spin control where the template has a field. A value outside the range is clamped, so a
// stored width of 50 shows as 100. The minimum must not exceed the maximum, as std::clamp
// requires.
void CAnalysisDlg::MakeSpin(UINT nID, int minimum, int maximum, int value)
{
    wxWindow* placeholder = GetDlgItem(static_cast<int>(nID));
    if (!placeholder)
        return;
    wxWindow* parent = placeholder->GetParent();
    auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, placeholder->GetPosition(), placeholder->GetSize(),
                                wxSP_ARROW_KEYS | wxALIGN_RIGHT, minimum, maximum, std::clamp(value, minimum, maximum));
    // The toolkit's spin control needs more room than a plain field: the
    // widest number of its range and both buttons beside it. It never gets
    // less, or the toolkit complains and clips the number.
    const wxSize least = spin->GetBestSize();
    spin->SetSize(wxSize(std::max(placeholder->GetSize().x, least.x), std::max(placeholder->GetSize().y, least.y)));
    // Take the placeholder's place in the tab order and its id.
    spin->MoveAfterInTabOrder(placeholder);
    // The placeholder goes only after its position, size and tab place have been used, and before
    // the spin takes the id, so that a lookup by id finds a single window.
    placeholder->Destroy();
    spin->SetId(static_cast<int>(nID));
}

void CAnalysisDlg::FillFftSizes(int stored)
{
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_FFT_SIZE));
    if (!combo)
        return;
    for (int size : kFftSizes)
        combo->Append(wxString::Format("%d", size));
    // The item whose text begins with the stored size; none selected otherwise.
    const wxString want = wxString::Format("%d", stored);
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        if (combo->GetString(i).StartsWith(want)) {
            combo->SetSelection(static_cast<int>(i));
            break;
        }
}

void CAnalysisDlg::FillPalettes(int stored)
{
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_PALETTE));
    if (!combo)
        return;
    for (const char* name : kPaletteNames)
        combo->Append(name);
    // A number outside the list selects nothing, which GetPalette then reports as -1.
    if (stored >= 0 && stored < 4)
        combo->SetSelection(stored);
}

// Reads the combo's text, not its index. Text that is no number, such as an empty field with
// nothing selected, gives 0, and the OnOK methods then keep the stored size.
int CAnalysisDlg::GetFftSize() const
{
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_FFT_SIZE));
    long value = 0;
    if (!combo || !combo->GetValue().ToLong(&value))
        return 0;
    return static_cast<int>(value);
}

int CAnalysisDlg::GetPalette() const
{
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_PALETTE));
    return combo ? combo->GetSelection() : -1;
}

// Records the message id, shows the given text or else the string of that id, and moves the focus
// to the field to correct. The result is always false so that CheckRanges can return it directly;
// the dialog stays open because the callers leave without EndDialog.
bool CAnalysisDlg::Refuse(UINT nID, UINT nMessage, const wxString& text)
{
    m_nRefusal = nMessage;
    AfxMessageBox(text.empty() ? LoadFrameworkString(nMessage) : text, MB_OK);
    if (wxWindow* field = GetDlgItem(static_cast<int>(nID)))
        field->SetFocus();
    return false;
}

// Clears the last refusal, then requires each minimum to be strictly below its maximum: 100 to 100
// Hz is refused. The frequencies come first, so with both ranges empty only their message appears.
bool CAnalysisDlg::CheckRanges()
{
    m_nRefusal = 0;
    if (GetSpinValue(IDC_MIN_FREQUENCY) >= GetSpinValue(IDC_MAX_FREQUENCY))
        return Refuse(IDC_MIN_FREQUENCY, AnalysisStr::FrequencyRange);
    if (GetSpinValue(IDC_MIN_AMPLITUDE) >= GetSpinValue(IDC_MAX_AMPLITUDE))
        return Refuse(IDC_MIN_AMPLITUDE, AnalysisStr::AmplitudeRange);
    return true;
}

// Makes the four range spins; minFrequency is only the default for a missing entry. The limits
// follow the current sample rate: a stored maximum of 22050 Hz opens as 8000 for 16000 Hz audio,
// and OK then stores 8000.
void CAnalysisDlg::LoadRanges(const char* section, int minFrequency)
{
    const int nyquist = m_nSampleRate / 2;
    MakeSpin(IDC_MIN_AMPLITUDE, kAmplitudeMin, kAmplitudeMax, ProfileInt(section, "MinimumAmplitude", -100));
    MakeSpin(IDC_MAX_AMPLITUDE, kAmplitudeMin, kAmplitudeMax, ProfileInt(section, "MaximumAmplitude", 0));
    MakeSpin(IDC_MIN_FREQUENCY, 0, nyquist, ProfileInt(section, "MinimumFrequency", minFrequency));
    MakeSpin(IDC_MAX_FREQUENCY, 0, nyquist, ProfileInt(section, "MaximumFrequency", nyquist));
}

void CAnalysisDlg::StoreRanges(const char* section)
{
    WriteProfileInt(section, "MinimumFrequency", GetSpinValue(IDC_MIN_FREQUENCY));
    WriteProfileInt(section, "MaximumFrequency", GetSpinValue(IDC_MAX_FREQUENCY));
    WriteProfileInt(section, "MinimumAmplitude", GetSpinValue(IDC_MIN_AMPLITUDE));
    WriteProfileInt(section, "MaximumAmplitude", GetSpinValue(IDC_MAX_AMPLITUDE));
}

// ---- Spectrum ----------------------------------------------------------------

CSpectrumDlg::CSpectrumDlg(int sampleRate, CWnd* pParent) : CAnalysisDlg(IDD, sampleRate, pParent) {}

BOOL CSpectrumDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const char* s = "Spectrum";
    FillFftSizes(ProfileInt(s, "FFTSize", 4096));
    LoadRanges(s, 20);
    if (auto* check = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_LOGARITHMIC)))
        check->SetValue(ProfileInt(s, "LogarithmicFrequency", 1) != 0);
    return TRUE;
}

void CSpectrumDlg::OnOK()
{
    if (!CheckRanges())
        return;
    auto* check = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_LOGARITHMIC));
    const bool logarithmic = check && check->GetValue();
    // Zero has no logarithm, so a logarithmic axis cannot start there; a linear one may.
    if (logarithmic && GetSpinValue(IDC_MIN_FREQUENCY) <= 0) {
        Refuse(IDC_MIN_FREQUENCY, AnalysisStr::LogFromZero);
        return;
    }
    const char* s = "Spectrum";
    if (int size = GetFftSize(); size > 0)
        WriteProfileInt(s, "FFTSize", size);
    StoreRanges(s);
    WriteProfileInt(s, "LogarithmicFrequency", logarithmic ? 1 : 0);
    EndDialog(IDOK);
}

// ---- Spectrogram ---------------------------------------------------------------

CSpectrogramDlg::CSpectrogramDlg(int sampleRate, CWnd* pParent) : CAnalysisDlg(IDD, sampleRate, pParent) {}

BOOL CSpectrogramDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const char* s = "Spectrogram";
    MakeSpin(IDC_WIDTH, kSizeMin, kSizeMax, ProfileInt(s, "Width", 640));
    FillFftSizes(ProfileInt(s, "FFTSize", 4096));
    LoadRanges(s, 0);
    FillPalettes(ProfileInt(s, "Palette", 0));
    return TRUE;
}

void CSpectrogramDlg::OnOK()
{
    if (!CheckRanges())
        return;
    const char* s = "Spectrogram";
    if (int size = GetFftSize(); size > 0)
        WriteProfileInt(s, "FFTSize", size);
    WriteProfileInt(s, "Width", GetSpinValue(IDC_WIDTH));
    // Without a selection GetPalette gives -1, which is stored as palette 0.
    WriteProfileInt(s, "Palette", std::max(0, GetPalette()));
    StoreRanges(s);
    EndDialog(IDOK);
}

// ---- Wavelet -------------------------------------------------------------------

CWaveletDlg::CWaveletDlg(int sampleRate, CWnd* pParent) : CAnalysisDlg(IDD, sampleRate, pParent) {}

BOOL CWaveletDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    const char* s = "Wavelet Transform";
    MakeSpin(IDC_WIDTH, kSizeMin, kSizeMax, ProfileInt(s, "Width", 640));
    MakeSpin(IDC_HEIGHT, kSizeMin, kSizeMax, ProfileInt(s, "Height", 400));
    LoadRanges(s, 0);
    MakeSpin(IDC_COHERENCE, 0, 100, ProfileInt(s, "Coherence", 20));
    FillPalettes(ProfileInt(s, "Palette", 0));
    return TRUE;
}

void CWaveletDlg::OnOK()
{
    if (!CheckRanges())
        return;
    const int coherence = GetSpinValue(IDC_COHERENCE);
    // The spin's range starts at 0, so this check is what keeps a wavelet of no cycles out of the
    // profile.
    if (coherence <= 0) {
        Refuse(IDC_COHERENCE, AnalysisStr::Coherence);
        return;
    }
    // The analysis keeps a minimum of at least 10 Hz; the tables are
    // estimated the way it will build them.
    const int minFrequency = std::max(GetSpinValue(IDC_MIN_FREQUENCY), 10);
    // At 44100 Hz, from 10 to 22050 Hz, 400 rows of 20 cycles need about 35 MiB and pass, while
    // 2000 rows of 100 cycles need about 875 MiB and are refused.
    const std::int64_t bytes = EstimateWaveletTapBytes(m_nSampleRate, minFrequency, GetSpinValue(IDC_MAX_FREQUENCY),
                                                       GetSpinValue(IDC_HEIGHT), coherence);
    if (bytes > kMaxWaveletTapBytes) {
        wxString text;
        text.Printf(LoadFrameworkString(AnalysisStr::WaveletTooLarge), static_cast<long long>(bytes >> 20));
        // The focus goes to the minimum frequency because the longest wavelet, and with it the
        // tables, grows as that value falls.
        Refuse(IDC_MIN_FREQUENCY, AnalysisStr::WaveletTooLarge, text);
        return;
    }
    const char* s = "Wavelet Transform";
    WriteProfileInt(s, "Width", GetSpinValue(IDC_WIDTH));
    WriteProfileInt(s, "Height", GetSpinValue(IDC_HEIGHT));
    // Stores the minimum as entered, not the raised one: a 0 stays 0 in the profile and is lifted
    // to 10 Hz again when the analysis runs.
    StoreRanges(s);
    WriteProfileInt(s, "Coherence", coherence);
    WriteProfileInt(s, "Palette", std::max(0, GetPalette()));
    EndDialog(IDOK);
}
