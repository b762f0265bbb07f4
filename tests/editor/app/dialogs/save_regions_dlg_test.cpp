// The save regions dialog with stand-in export filters: the extension of
// each file type, the stored type out of range, the Options button, and the
// filter's reference going with the dialog.
#include <wx/combobox.h>

#include "appdialogs/SaveRegionsDlg.h"
#include "dialogs_fixture.h"
#include "win32/bstr.h"
#include "win32/profile.h"

namespace {

// Stands in for an encoder: it writes nothing and only records what the dialog asks of it.
// CComObject supplies the reference count that the lifetime test reads.
class CFakeExportFilter final : public CComObject<CFakeExportFilter, IExportFilter> {
public:
    explicit CFakeExportFilter(bool settings) : m_bSettings(settings) {}
    // Accepts any extension, since the lookup installed by Prepare, not this answer, decides which
    // filter the dialog gets.
    HRESULT SupportsExtension(BSTR, VARIANT_BOOL* s) override { *s = VARIANT_TRUE; return S_OK; }
    HRESULT Open(BSTR, IUnknown*) override { return E_NOTIMPL; }
    HRESULT SetBitsPerSample(SHORT b) override { bits = b; return S_OK; }
    HRESULT GetFilterString(BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT HasSettings(BSTR, VARIANT_BOOL* has) override
    {
        *has = m_bSettings ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT ShowSettings(BSTR, void*) override { ++shown; return S_OK; }
    HRESULT GetPriority(SHORT* p) override { *p = 1; return S_OK; }
    HRESULT IsLossy(VARIANT_BOOL* l) override { *l = VARIANT_FALSE; return S_OK; }
    // Starts at 0, a depth the tests do not expect, so a later 16 proves that the dialog set it.
    SHORT bits = 0;
    int shown = 0;

private:
    bool m_bSettings;
};

// Three types; the last has a bare "*" and therefore no extension to look a filter up by.
const wxString kFilter = "Wave Files (*.wav;*.wave)|*.wav;*.wave|MPEG Layer 3 Audio Files (*.mp3)|*.mp3|Raw|*|";

class SaveRegionsDialog : public DialogTest {
protected:
    // Must run before the dialog is shown. The lookup captures the fixture, which therefore has to
    // outlive the dialog, and notes each extension asked for, in order. An unknown extension
    // yields a null filter.
    void Prepare(CSaveRegionsDlg& dlg)
    {
        dlg.m_findFilter = [this](const std::string& ext) -> CComPtr<IExportFilter> {
            asked.push_back(ext);
            if (ext == "wav") return wav;
            if (ext == "mp3") return mp3;
            return nullptr;
        };
    }
    // The fixture keeps its own references, so raw pointers to these filters stay valid after a
    // dialog has let go of them.
    CComPtr<CFakeExportFilter> wav = CFakeExportFilter::Create(false);
    CComPtr<CFakeExportFilter> mp3 = CFakeExportFilter::Create(true);
    std::vector<std::string> asked;
};

TEST_F(SaveRegionsDialog, FileTypesChooseTheirFilterAndOptions)
{
    // The stored type counts from one: 1 is the Wave entry, 2 the MP3 entry.
    WriteProfileInt("General", "LastSaveFilter", 1);
    WriteProfileString("General", "LastAudioDir", "/music");
    CSaveRegionsDlg dlg(kFilter);
    Prepare(dlg);
    dlg.m_strPrefix = "Song - ";
    struct Step {
        int entry;
        const char* extension;
        bool options;
        CFakeExportFilter* filter;
    };
    // Filled while the dialog is open, because its controls are queried there, and checked once it
    // has closed.
    std::vector<Step> seen;
    wxString folder, prefix;
    EXPECT_EQ(IDOK, Run<CSaveRegionsDlg>(dlg, [&](CSaveRegionsDlg& d) {
                  auto* types = dynamic_cast<wxComboBox*>(d.GetDlgItem(d.IDC_FILE_TYPE));
                  EXPECT_EQ(3u, types->GetCount());
                  folder = d.GetDlgItemText(d.IDC_FOLDER);
                  prefix = d.GetDlgItemText(d.IDC_PREFIX);
                  // Entry 1 comes twice: the second visit, after the type without a filter, shows
                  // that a cleared filter is found again, and it leaves MP3 selected for the
                  // Options press.
                  for (int entry : {0, 1, 2, 1}) {
                      types->SetSelection(entry);
                      // Setting a wxComboBox selection from code sends no event, so the change has
                      // to be reported to the dialog separately.
                      SelChange(d, d.IDC_FILE_TYPE);
                      seen.push_back({entry, "", d.GetDlgItem(d.IDC_OPTIONS)->IsEnabled(),
                                      static_cast<CFakeExportFilter*>(d.m_pExportFilter.Get())});
                      EXPECT_EQ(entry == 0 ? "wav" : entry == 1 ? "mp3" : "", d.m_strExtension.utf8_string());
                  }
                  Press(d, d.IDC_OPTIONS);
                  // Changed after the prefix was read above, so that the value found after OK must
                  // come from the control and not from the initial "Song - ".
                  d.SetDlgItemText(d.IDC_PREFIX, "Live - ");
                  Press(d, IDOK);
              }));
    EXPECT_EQ("/music", folder);
    EXPECT_EQ("Song - ", prefix);
    ASSERT_EQ(4u, seen.size());
    EXPECT_FALSE(seen[0].options);
    EXPECT_EQ(wav.Get(), seen[0].filter);
    EXPECT_TRUE(seen[1].options);
    EXPECT_EQ(mp3.Get(), seen[1].filter);
    // A type without a pattern clears the filter and disables Options.
    EXPECT_FALSE(seen[2].options);
    EXPECT_EQ(nullptr, seen[2].filter);
    EXPECT_TRUE(seen[3].options);
    // Exactly one ShowSettings call, from the single Options press: selecting the type twice must
    // not open the settings.
    EXPECT_EQ(1, mp3->shown);
    EXPECT_EQ(16, mp3->bits);
    EXPECT_EQ("Live - ", dlg.m_strPrefix);
    EXPECT_EQ("mp3", dlg.m_strExtension);
}

TEST_F(SaveRegionsDialog, StoredTypeOutOfRangeSelectsNothing)
{
    // With three entries the valid stored values are 1 to 3, so 0 and 4 are the nearest misses on
    // either side and -3 is a plain negative.
    for (int stored : {0, 4, -3}) {
        SCOPED_TRACE(stored);
        WriteProfileInt("General", "LastSaveFilter", stored);
        CSaveRegionsDlg dlg(kFilter);
        Prepare(dlg);
        // The list belongs to the fixture and would otherwise carry lookups over from the previous
        // round.
        asked.clear();
        // Both start with the opposite of the expected result, so the test fails if the callback
        // does not run.
        int selection = 0;
        bool options = true;
        EXPECT_EQ(IDCANCEL, Run<CSaveRegionsDlg>(dlg, [&](CSaveRegionsDlg& d) {
                      selection = dynamic_cast<wxComboBox*>(d.GetDlgItem(d.IDC_FILE_TYPE))->GetSelection();
                      options = d.GetDlgItem(d.IDC_OPTIONS)->IsEnabled();
                      Press(d, IDCANCEL);
                  }));
        EXPECT_EQ(wxNOT_FOUND, selection);
        EXPECT_FALSE(options);
        // With nothing selected the dialog must not look up a filter at all, not even with an
        // empty extension.
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(nullptr, dlg.m_pExportFilter.Get());
    }
}

TEST_F(SaveRegionsDialog, TheFilterGoesWithTheDialog)
{
    WriteProfileInt("General", "LastSaveFilter", 2);
    // Release returns the count that remains, so adding a reference and dropping it again reads
    // the current count. The comma guarantees that order.
    const ULONG before = (mp3->AddRef(), mp3->Release());
    {
        // The inner block ends the dialog object's life before the last count is taken.
        CSaveRegionsDlg dlg(kFilter);
        Prepare(dlg);
        EXPECT_EQ(IDCANCEL, Run<CSaveRegionsDlg>(dlg, [&](CSaveRegionsDlg& d) { Press(d, IDCANCEL); }));
        // Cancel closes the window but the dialog object keeps its filter, so a caller can still
        // use it after Run.
        EXPECT_EQ(mp3.Get(), static_cast<CFakeExportFilter*>(dlg.m_pExportFilter.Get()));
        // One extra reference and no more: a lookup that leaked one would show up here.
        EXPECT_EQ(before + 1, (mp3->AddRef(), mp3->Release()));
    }
    EXPECT_EQ(before, (mp3->AddRef(), mp3->Release()));
}

TEST_F(SaveRegionsDialog, BrowseFillsTheFolder)
{
    CSaveRegionsDlg dlg(kFilter);
    Prepare(dlg);
    wxString offered;
    // Takes the place of the folder chooser, so no second window opens; it receives the folder to
    // start from.
    dlg.m_chooseFolder = [&](const wxString& from) {
        offered = from;
        return wxString("/tmp/regions");
    };
    EXPECT_EQ(IDOK, Run<CSaveRegionsDlg>(dlg, [&](CSaveRegionsDlg& d) {
                  // Typed but not yet confirmed, so Browse has to read the control to offer this
                  // folder.
                  d.SetDlgItemText(d.IDC_FOLDER, "/start");
                  Press(d, d.IDC_BROWSE);
                  Press(d, IDOK);
              }));
    EXPECT_EQ("/start", offered);
    EXPECT_EQ("/tmp/regions", dlg.m_strFolder);
}

} // namespace
