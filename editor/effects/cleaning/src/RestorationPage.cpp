/*
 * Runs the wizard page that cleans a recording: three built-in effects with switches and levels, a
 * chain of further effects, a wave display and a preview. One handler bound in OnInitDialog
 * receives the controls' events. Switches and faders write to the page's fields, ApplySettings
 * copies those to the effects, and UpdateControls shows them. The preview graph streams through
 * the same three effect objects that OnNext hands to the document. The graph therefore has to let
 * go of an effect before that effect is destroyed or removed.
 */
#include "effectscleaning/RestorationPage.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/listctrl.h>
#include <wx/settings.h>

#include "appdoc/AudioDoc.h"
#include "appdoc/DocHints.h"
#include "appdoc/DocumentServices.h"
#include "common/EngineEffects.h"
#include "controls/buttons.h"
#include "effectscleaning/CleaningStrings.h"
#include "effectscleaning/CleaningWizDoc.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "effectsdialog/TransformBrowser.h"
#include "com/com.h"
#include "effectspane/ChainerBar.h"
#include "effecttasks/NoiseAnalysisTask.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

#include "PageControls.h"

namespace {

// Holds the function that makes the page's effects in place of CoCreateInstance; while it is
// empty, COM makes them. A static inside a function is built at first use, so it does not depend
// on the order in which other statics are initialised.
RestorationEffectFactory& EffectFactory()
{
    static RestorationEffectFactory factory;
    return factory;
}

// Holds the function that supplies the entry for OnAddEffect; while it is empty, the browser
// dialog is opened instead.
RestorationEntryChooser& EntryChooser()
{
    static RestorationEntryChooser chooser;
    return chooser;
}

// Columns of the coarse envelope that tells whether the audio changed.
constexpr LONG kFingerprintColumns = 256;

// The restoration effects in their processing order, with what the page
// shows for each.
struct EffectRow {
    // String id of the name put into the message when the effect could not be made.
    UINT nameId;
    const CLSID* clsid;
};
// The row numbers are shared: the slots in the constructor, the effects array in OnInitDialog,
// SetTrackControls and m_settingsDlgs use the same order. A change here has to be made there and
// in the constants below as well.
constexpr EffectRow kEffects[] = {
    {CleanStr::ClickFilterName, &CLSID_ClickFilter},
    {CleanStr::DeclipperName, &CLSID_Declipper},
    {CleanStr::NoiseReductionName, &CLSID_NoiseReduction},
};
constexpr int kClickFilter = 0, kDeclipperEffect = 1, kNoiseReduction = 2;

// A 64-bit position from two VT_UI4 arguments, high half first.
std::int64_t Position64(const std::vector<CComVariant>& args, std::size_t at)
{
    // An event with too few arguments gives 0 instead of a read past the vector's end.
    if (args.size() < at + 2)
        return 0;
    // Both halves become unsigned 32-bit values first. A low half that arrives as a negative VT_I4
    // would otherwise extend its sign over the high half.
    const auto half = [](const CComVariant& v) -> std::uint32_t {
        return v.vt == VT_I4 ? std::uint32_t(v.lVal) : std::uint32_t(v.ulVal);
    };
    // Halves 1 and 2 give 1 * 4294967296 + 2 = 4294967298.
    return std::int64_t((std::uint64_t(half(args[at])) << 32) | half(args[at + 1]));
}

// Reads an event's first argument. A VT_I2 value fills just 16 bits of the variant, so it is read
// through iVal; other types are read through lVal. An event without arguments counts as 0, which
// the switch handler takes as off.
long LongArg(const std::vector<CComVariant>& args)
{
    if (args.empty())
        return 0;
    const CComVariant& v = args[0];
    return v.vt == VT_I2 ? long(v.iVal) : long(v.lVal);
}

// The way back from OnFader's level to a fader position. It rounds because the float product can
// land just under a whole step, which truncation would show one step too low.
long FaderPosition(float level) { return std::lround(level * float(CRestorationPage::kFaderMax)); }

} // namespace

// Returns the previous factory so that the caller can put it back. The factory is used in the
// page's constructor, so pages that already exist keep their effects.
RestorationEffectFactory SetRestorationEffectFactory(RestorationEffectFactory factory)
{
    // A moved-from std::function is valid but unspecified. The assignment on the next line is what
    // gives it a definite state, also when the new factory is empty.
    RestorationEffectFactory old = std::move(EffectFactory());
    EffectFactory() = std::move(factory);
    return old;
}

// Returns the previous chooser for putting back later. The new one applies from the next call of
// OnAddEffect, on existing pages too.
RestorationEntryChooser SetRestorationEntryChooser(RestorationEntryChooser chooser)
{
    RestorationEntryChooser old = std::move(EntryChooser());
    EntryChooser() = std::move(chooser);
    return old;
}

// Sums up the audio by length, format and peaks, so that AutoAnalyseNoise can tell by one
// comparison whether it has analysed this audio. Without an audio source the result is a default
// fingerprint.
CAudioFingerprint TakeAudioFingerprint(IUnknown* audio)
{
    CAudioFingerprint print;
    CComPtr<IUnknown> holder(audio);
    auto source = holder.As<IAudioSource>();
    if (!source)
        return print;
    LONGLONG length = 0;
    LONG rate = 0;
    SHORT channels = 0;
    source->GetLength(&length);
    source->GetFormat(&rate, &channels);
    print.length = length;
    print.rate = rate;
    print.channels = channels;
    if (auto data = holder.As<IAudioData>(); data && length > 0 && channels > 0) {
        // Three floats per column and channel: stereo takes 256 * 2 * 3 = 1536.
        print.envelope.assign(std::size_t(kFingerprintColumns) * std::size_t(channels) * 3, 0.0f);
        // After a failed read the envelope is emptied, because the zeros it was filled with could
        // pass for the peaks of silent audio.
        if (FAILED(data->GetPeaks(0, length, kFingerprintColumns, print.envelope.data(), LONG(print.envelope.size()))))
            print.envelope.clear();
    }
    return print;
}

// ---- construction --------------------------------------------------------------

CRestorationPage::CRestorationPage(CAudioDoc* pDoc, CWizardMgr* pMgr)
    : CWizardPage(IDD, pDoc, pMgr), m_pAudioDoc(pDoc)
{
    if (pDoc)
        m_pAudio = CComPtr<IAudioData>(pDoc->GetAudioData());
    // In the order of kEffects. std::addressof is needed because CComPtr's own & gives the address
    // of the pointer inside, as the out-parameter calls show.
    CComPtr<IAudioTransform>* slots[] = {std::addressof(m_pClickFilter), std::addressof(m_pDeclipper),
                                         std::addressof(m_pNoiseReduction)};
    for (int i = 0; i < 3; ++i) {
        CComPtr<IAudioTransform> effect;
        const HRESULT hr = EffectFactory() ? EffectFactory()(*kEffects[i].clsid, effect)
                                           : CoCreateInstance(*kEffects[i].clsid, effect);
        // An effect that cannot be made leaves its slot null. The page still opens, and code that
        // uses the three effects tests for null.
        if (SUCCEEDED(hr) && effect)
            *slots[i] = effect;
    }
}

CRestorationPage::~CRestorationPage()
{
    // The preview streams through the effects: it stops before they go.
    m_previewGraph.Stop();
    m_previewGraph.Reset();
}

// Null when the control is missing or is not a list control, so callers check it.
wxListCtrl* CRestorationPage::GetTrackList() const { return dynamic_cast<wxListCtrl*>(GetDlgItem(int(IDC_TRACKS))); }

// Null for an index outside 0 to 2 and for a dialog not yet opened, since OnEffectSettings makes
// them on first use. The page keeps ownership.
CApplyTransformDlg* CRestorationPage::GetSettingsDialog(int index) const
{
    return index >= 0 && index < 3 ? m_settingsDlgs[std::size_t(index)].get() : nullptr;
}

void CRestorationPage::DoDataExchange(CDataExchange* pDX)
{
    CWizardPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WAVE, m_wndWave);
    DDX_Control(pDX, IDC_RULER, m_wndRuler);
}

BOOL CRestorationPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();

    // 1. Anchors (1 left, 2 top, 4 right, 8 bottom).
    AddAnchor(IDC_WAVE, 15);
    // 7 is 1 + 2 + 4: the ruler widens with the page but keeps its height, while the display's 15
    // stretches both ways.
    AddAnchor(IDC_RULER, 7);
    for (UINT id : {IDC_PLAY_CURSOR, IDC_PLAY_ALL, IDC_STOP, IDC_ZOOM_IN, IDC_ZOOM_OUT, IDC_NOISE_ANALYSIS,
                    IDC_INTERPOLATE, IDC_REDETECT, IDC_DECLICKER, IDC_DECRACKLER, IDC_DECLIPPER, IDC_DENOISER})
        AddAnchor(id, 9);
    // 13 is 1 + 4 + 8: the faders follow the bottom edge and stretch between the switches, held at
    // the left by 9, and the settings buttons, held at the right by 12.
    for (UINT id : {IDC_DECLICKER_LEVEL, IDC_DECRACKLER_LEVEL, IDC_DECLIPPER_LEVEL, IDC_DENOISER_LEVEL})
        AddAnchor(id, 13);
    for (UINT id : {IDC_DECLICKER_SETTINGS, IDC_DECRACKLER_SETTINGS, IDC_DECLIPPER_SETTINGS, IDC_DENOISER_SETTINGS})
        AddAnchor(id, 12);
    AddAnchor(IDC_TRACK_TITLE, 12);
    AddAnchor(IDC_TRACKS, 12);
    for (UINT id : {IDC_TRACK_ADD, IDC_TRACK_REMOVE, IDC_TRACK_EDIT, IDC_EFFECTS_TITLE, IDC_EFFECT_ADD,
                    IDC_EFFECT_REMOVE, IDC_EFFECT_EDIT})
        AddAnchor(id, 12);

    // 2. The display and its ruler.
    m_pWave = m_wndWave.GetControl<IWaveDisplayCtrl>();
    // Both interfaces come from the controls that DoDataExchange binds. Either can be null, hence
    // the tests at their uses.
    m_pRuler = m_wndRuler.GetControl<ITimeRulerCtrl>();
    if (m_pWave) {
        m_pWave->SetAllowChannelSelection(0);
        m_pWave->SetEnableDragAndDrop(0);
    }
    if (m_pRuler && m_pWave)
        m_pRuler->LinkWaveDisplay(m_pWave);
    if (m_pRuler && m_pAudio)
        m_pRuler->SetAnchors(m_pAudio);

    // 3. The track list.
    if (wxListCtrl* list = GetTrackList()) {
        // EditLabel in OnEditTrack needs wxLC_EDIT_LABELS. The track handlers ask for the first
        // selected row, and wxLC_SINGLE_SEL makes that the whole selection.
        list->SetWindowStyleFlag(list->GetWindowStyleFlag() | wxLC_EDIT_LABELS | wxLC_SINGLE_SEL | wxLC_HRULES |
                                 wxLC_VRULES);
        // The duration gets the room of its widest text and the title the
        // rest of the list (as wide as it would be otherwise, 170, when the
        // list has that room), so neither column runs past the list's edge,
        // a vertical scroll bar included.
        const int durationWidth = std::max(80, list->GetTextExtent("99m 59s:999").x + 16);
        const int room = list->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list) - durationWidth;
        // With a client width of 250, a scroll bar of 17 and a duration column of 100, the title
        // gets 133. A room of 190 is cut to 170 and one of 40 is raised to 60.
        list->InsertColumn(0, LoadFrameworkString(CleanStr::Title), wxLIST_FORMAT_LEFT, std::clamp(room, 60, 170));
        list->InsertColumn(1, LoadFrameworkString(CleanStr::Duration), wxLIST_FORMAT_LEFT, durationWidth);
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
            if (!m_bFilling)
                OnTrackSelected(int(e.GetIndex()));
        });
        // While a title is being edited, PreTranslateMessage must leave the space key to the
        // editor instead of starting the preview.
        list->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, [this](wxListEvent&) { m_bEditingLabel = true; });
        list->Bind(wxEVT_LIST_END_LABEL_EDIT, [this](wxListEvent& e) {
            m_bEditingLabel = false;
            if (e.IsEditCancelled()) {
                e.Veto();
                return;
            }
            // The marker takes the name now; the list is refilled from the
            // markers once the edit control has closed.
            RenameTrack(int(e.GetIndex()), e.GetLabel(), false);
            // The call is queued on the page's window. wxWidgets drops a window's pending calls
            // when it is destroyed, so a late refill does not run after that.
            if (m_hWnd)
                m_hWnd->CallAfter([this] { FillTrackList(); });
        });
        list->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
            if (e.GetKeyCode() == WXK_DELETE)
                OnRemoveTrack();
            else if (e.GetKeyCode() == WXK_F2)
                OnEditTrack();
            else
                e.Skip();
        });
    }

    // The list of further effects, in the place under its heading.
    m_pEffectList = std::make_unique<CEffectList>(
        m_hWnd, [this](unsigned from, unsigned to) { OnItemMoved(from, to); }, [this] { OnChecksChanged(); },
        [this] { OnEditEffect(); });
    // The rectangle is in dialog units; MapDialogRect turns it into pixels for the dialog's font.
    wxRect listRect(305, 136, 85, 44);
    MapDialogRect(listRect);
    m_pEffectList->GetWindow()->SetSize(listRect);
    AddAnchor(IDC_EFFECTS, 12);

    // 4. Captions and pictures, the buttons.
    const struct {
        // The control, its caption string and its picture. Several rows share a caption or a
        // picture: the edit buttons, for instance, show the settings picture.
        UINT id, text, bitmap;
    } buttons[] = {
        {IDC_PLAY_CURSOR, CleanStr::PlayFromCursor, CleanBmp::PlayFromCursor},
        {IDC_PLAY_ALL, CleanStr::PlayAll, CleanBmp::PlayAll},
        {IDC_STOP, CleanStr::Stop, CleanBmp::Stop},
        {IDC_ZOOM_IN, CleanStr::ZoomIn, CleanBmp::ZoomIn},
        {IDC_ZOOM_OUT, CleanStr::ZoomOut, CleanBmp::ZoomOut},
        {IDC_NOISE_ANALYSIS, CleanStr::NoiseAnalysis, CleanBmp::NoiseAnalysis},
        {IDC_INTERPOLATE, CleanStr::Interpolate, CleanBmp::Interpolate},
        {IDC_REDETECT, CleanStr::Redetect, CleanBmp::Redetect},
        {IDC_DECLICKER_SETTINGS, CleanStr::Settings, CleanBmp::Settings},
        {IDC_DECRACKLER_SETTINGS, CleanStr::Settings, CleanBmp::Settings},
        {IDC_DECLIPPER_SETTINGS, CleanStr::Settings, CleanBmp::Settings},
        {IDC_DENOISER_SETTINGS, CleanStr::Settings, CleanBmp::Settings},
        {IDC_TRACK_ADD, CleanStr::Add, CleanBmp::Add},
        {IDC_TRACK_REMOVE, CleanStr::Remove, CleanBmp::Remove},
        {IDC_TRACK_EDIT, CleanStr::Edit, CleanBmp::Settings},
        {IDC_EFFECT_ADD, CleanStr::Add, CleanBmp::Add},
        {IDC_EFFECT_REMOVE, CleanStr::Remove, CleanBmp::Remove},
        {IDC_EFFECT_EDIT, CleanStr::Edit, CleanBmp::Settings},
    };
    for (const auto& b : buttons) {
        SetSkinButtonBitmap(b.id, b.bitmap);
        SetButtonCaption(*this, b.id, b.text);
    }
    SetButtonCaption(*this, IDC_DECLICKER, CleanStr::Declicker);
    SetButtonCaption(*this, IDC_DECRACKLER, CleanStr::Decrackler);
    SetButtonCaption(*this, IDC_DECLIPPER, CleanStr::Declipper);
    SetButtonCaption(*this, IDC_DENOISER, CleanStr::Denoiser);
    for (UINT id : {IDC_DECLICKER_LEVEL, IDC_DECRACKLER_LEVEL, IDC_DECLIPPER_LEVEL, IDC_DENOISER_LEVEL}) {
        // The range has to be set before UpdateControls places the faders, because FaderPosition
        // scales to kFaderMax.
        if (auto fader = GetControlUnknown(id).As<IFaderCtrl>())
            fader->SetMaximum(kFaderMax);
        if (auto style = GetControlUnknown(id).As<IFaderStyle>()) {
            style->SetOrientation(FADER_HORIZONTAL);
            style->SetStep(10);
        }
    }
    // Nothing is selected yet; OnSelectionChanged enables these two once the selection allows it.
    EnableSkinButton(IDC_INTERPOLATE, FALSE);
    EnableSkinButton(IDC_NOISE_ANALYSIS, FALSE);

    // Receives the events of the page's hosted controls. The display has event numbers of its own
    // and is handled first. From the others just event 1 is acted on, and the rest is skipped so
    // that other handlers can see it.
    BindWnd(SV_EVT_CONTROL, [this](CControlEvent& e) {
        const UINT id = UINT(e.GetId());
        if (id == IDC_WAVE) {
            // A position takes two arguments, so the start is read at index 0 and the end at index
            // 2.
            if (e.m_dispid == WDE_SELECTION_CHANGED)
                OnSelectionChanged(Position64(e.m_args, 0), Position64(e.m_args, 2));
            else if (e.m_dispid == WDE_VIEW_CHANGED && m_pRuler) {
                // The ruler follows the display's view, so that its scale matches the samples
                // shown after scrolling or zooming.
                m_pRuler->SetViewStart(Position64(e.m_args, 0));
                m_pRuler->SetViewEnd(Position64(e.m_args, 2));
            } else if (e.m_dispid == WDE_CONTENT_CHANGED && m_pAudioDoc)
                m_pAudioDoc->UpdateAllViews(nullptr, HINT_FRAME_UPDATE, nullptr);
            return;
        }
        if (e.m_dispid != 1) {
            e.Skip();
            return;
        }
        switch (id) {
        case IDC_DECLICKER:
        case IDC_DECRACKLER:
        case IDC_DECLIPPER:
        case IDC_DENOISER: OnSwitch(id, LongArg(e.m_args) != 0); break;
        case IDC_DECLICKER_LEVEL:
        case IDC_DECRACKLER_LEVEL:
        case IDC_DECLIPPER_LEVEL:
        case IDC_DENOISER_LEVEL: OnFader(id, LongArg(e.m_args)); break;
        case IDC_PLAY_CURSOR: OnPlayFromCursor(); break;
        case IDC_PLAY_ALL: OnPlayAll(); break;
        case IDC_STOP: StopPreview(); break;
        case IDC_ZOOM_IN:
            if (m_pWave)
                m_pWave->ZoomIn();
            break;
        case IDC_ZOOM_OUT:
            if (m_pWave)
                m_pWave->ZoomOut();
            break;
        case IDC_NOISE_ANALYSIS: OnNoiseAnalysis(); break;
        case IDC_INTERPOLATE: OnInterpolate(); break;
        case IDC_REDETECT: OnRedetectTracks(); break;
        case IDC_TRACK_ADD: OnAddTrack(); break;
        case IDC_TRACK_REMOVE: OnRemoveTrack(); break;
        case IDC_TRACK_EDIT: OnEditTrack(); break;
        case IDC_EFFECT_ADD: OnAddEffect(); break;
        case IDC_EFFECT_REMOVE: OnRemoveEffect(); break;
        case IDC_EFFECT_EDIT: OnEditEffect(); break;
        case IDC_DECLICKER_SETTINGS:
        case IDC_DECRACKLER_SETTINGS:
        case IDC_DECLIPPER_SETTINGS:
        case IDC_DENOISER_SETTINGS: OnEffectSettings(id); break;
        default: e.Skip(); break;
        }
    });

    EnablePrevious();
    m_pMgr->UpdateButtons();

    // An effect that could not be made is named once; its controls go dark
    // and the rest of the page works.
    const IAudioTransform* effects[] = {m_pClickFilter.Get(), m_pDeclipper.Get(), m_pNoiseReduction.Get()};
    for (int i = 0; i < 3; ++i) {
        if (effects[i])
            continue;
        SetTrackControls(i, false);
        AfxMessageBox(wxString::Format(LoadFrameworkString(CleanStr::EffectMissing),
                                       LoadFrameworkString(kEffects[i].nameId)), MB_OK | MB_ICONERROR);
    }
    UpdateControls();
    FillTrackList();
    FillEffectList();
    // Comes last because the button widths are measured from the captions and pictures set above.
    LayOutButtons();
    return TRUE;
}

void CRestorationPage::OnSize(UINT nType, int cx, int cy)
{
    CWizardPage::OnSize(nType, cx, cy);
    // The base class places the controls for the new size first, and LayOutButtons then reads
    // those rectangles. It returns at once while the page has no window.
    LayOutButtons();
}

// Turns off or on what belongs to one effect. The click filter serves both the declicker and the
// decrackler, so two switches, two faders and two settings buttons depend on it. An index other
// than the first two stands for the noise reduction.
void CRestorationPage::SetTrackControls(int effect, bool enable)
{
    std::vector<UINT> ids;
    if (effect == kClickFilter)
        ids = {IDC_DECLICKER, IDC_DECRACKLER, IDC_DECLICKER_LEVEL, IDC_DECRACKLER_LEVEL, IDC_DECLICKER_SETTINGS,
               IDC_DECRACKLER_SETTINGS};
    else if (effect == kDeclipperEffect)
        ids = {IDC_DECLIPPER, IDC_DECLIPPER_LEVEL, IDC_DECLIPPER_SETTINGS};
    else
        ids = {IDC_DENOISER, IDC_DENOISER_LEVEL, IDC_DENOISER_SETTINGS};
    for (UINT id : ids) {
        EnableSkinButton(id, enable);
        if (wxWindow* w = GetDlgItem(int(id)))
            w->Enable(enable);
    }
}

// ---- showing and leaving ---------------------------------------------------------

void CRestorationPage::OnShow()
{
    const CCleaningWizSettings* settings = m_pAudioDoc ? m_pAudioDoc->m_pWizardSettings : nullptr;
    // 1. The defaults, once; what the page shows is what the effects get.
    if (m_bFirstShow) {
        // Read on the first show and not again, so switches and levels changed by the user survive
        // leaving the page and coming back. Without wizard settings the defaults for a direct
        // connection apply.
        const CRestorationDefaults d = RestorationDefaults(settings ? settings->m_nConnection : kConnectionDirect);
        m_bDeclicker = d.declicker;
        m_bDecrackler = d.decrackler;
        m_bDeclipper = d.declipper;
        m_bDenoiser = d.denoiser;
        m_fDeclicker = d.declickerLevel;
        m_fDecrackler = d.decracklerLevel;
        m_fDeclipper = d.declipperLevel;
        m_fDenoiser = d.denoiserLevel;
        m_bFirstShow = false;
    }
    // 2., 3. The display: the whole recording, the first 30 seconds in view.
    const int rate = m_pAudioDoc ? m_pAudioDoc->GetSampleRate() : 44100;
    const int channels = m_pAudioDoc ? m_pAudioDoc->GetChannelCount() : 2;
    LONGLONG length = 0;
    if (m_pWave) {
        m_pWave->SetData(m_pAudio);
        m_pWave->GetLength(&length);
        m_pWave->SetSelectionStart(0);
        m_pWave->SetSelectionEnd(0);
        m_pWave->SetViewStart(0);
        // At 44100 Hz the view ends at sample 1323000; a shorter recording is shown whole.
        m_pWave->SetViewEnd(std::min<LONGLONG>(length, LONGLONG(30) * rate));
    } else if (m_pAudioDoc) {
        length = m_pAudioDoc->GetLength();
    }
    // 4., 5. The ruler and the effects learn the format.
    if (m_pRuler)
        m_pRuler->SetSampleRate(rate);
    // Done on each show, and before AutoAnalyseNoise at the end gives the noise reduction its
    // profile.
    for (IAudioTransform* effect : {m_pClickFilter.Get(), m_pNoiseReduction.Get(), m_pDeclipper.Get()})
        if (effect)
            effect->SetFormat(rate, SHORT(channels));
    ApplySettings();
    UpdateControls();
    FillTrackList();
    // Matches the empty selection set above: with length 0 the noise analysis button is disabled.
    OnSelectionChanged(0, 0);
    // 7. The automatic noise analysis, when the audio is new.
    AutoAnalyseNoise();
}

void CRestorationPage::OnHide()
{
    if (IsPreviewing())
        StopPreview();
}

void CRestorationPage::OnDestroy()
{
    // The timer goes first, so that no tick reaches a page whose preview and lists are being taken
    // down.
    KillTimer(kPreviewTimer);
    m_previewGraph.Stop();
    // The settings dialogs refer to the page's effects and the effect list to the page's window,
    // so both go before the base class finishes the destruction.
    for (auto& dlg : m_settingsDlgs)
        dlg.reset();
    m_pEffectList.reset();
    CWizardPage::OnDestroy();
}

void CRestorationPage::OnPrevious() { m_pMgr->GoToPage(CleaningPage::Import); }

// Lists the effects in processing order: the three built-in ones, then the enabled entries of the
// chain. A built-in effect that is switched off stays in the list, because ApplySettings bypasses
// it. The pointers are borrowed without a reference, so the page and its chain must outlive their
// use.
std::vector<IUnknown*> CRestorationPage::OutputTransforms() const
{
    std::vector<IUnknown*> out;
    for (IAudioTransform* effect : {m_pClickFilter.Get(), m_pDeclipper.Get(), m_pNoiseReduction.Get()})
        if (effect)
            out.push_back(effect);
    for (std::size_t i = 0; i < m_chain.GetCount(); ++i) {
        const CTransformInfo* entry = m_chain.GetAt(i);
        if (entry->m_bEnabled && entry->m_pTransform)
            out.push_back(entry->m_pTransform.Get());
    }
    return out;
}

// The output's own list, so both name the same effects in the same order.
std::vector<IUnknown*> CRestorationPage::PreviewTransforms() const { return OutputTransforms(); }

void CRestorationPage::OnNext()
{
    if (IsPreviewing())
        StopPreview();
    if (m_pAudioDoc && m_pAudioDoc->m_pWizardSettings) {
        auto& list = m_pAudioDoc->m_pWizardSettings->m_transforms;
        // Emptied first, so that going back and coming forward again does not add the effects
        // twice. It has to be filled before the output page is opened below.
        list.clear();
        for (IUnknown* t : OutputTransforms())
            list.push_back(t);
    }
    m_pMgr->GoToPage(CleaningPage::Output);
}

void CRestorationPage::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // The document can send its hints while the page has no window, and then there is nothing to
    // refresh.
    if (!m_hWnd)
        return;
    if (lHint == HINT_AUDIO_ATTACHED) {
        if (m_pWave)
            m_pWave->SetData(m_pAudio);
        return;
    }
    // HINT_FRAME_UPDATE is also what this page sends when its display reports changed content.
    // That hint refreshes the track list but does not repaint the display again.
    if (lHint == HINT_FRAME_UPDATE || lHint == HINT_TASK_FINISHED || lHint == HINT_NEW_SELECTION) {
        if (lHint != HINT_FRAME_UPDATE)
            RepaintMarkers();
        FillTrackList();
        UpdateControls();
    }
}

// ---- switches, faders, effects ------------------------------------------------------

void CRestorationPage::OnSwitch(UINT nID, bool on)
{
    switch (nID) {
    case IDC_DECLICKER: m_bDeclicker = on; break;
    case IDC_DECRACKLER: m_bDecrackler = on; break;
    case IDC_DECLIPPER: m_bDeclipper = on; break;
    case IDC_DENOISER: m_bDenoiser = on; break;
    default: return;
    }
    // The preview graph holds these same effect objects, so the change is made on them directly
    // and the graph is not rebuilt.
    ApplySettings();
}

void CRestorationPage::OnFader(UINT nID, long position)
{
    // Position 250 becomes 0.25. Values below 0 or above kFaderMax are first brought to the nearer
    // limit.
    const float level = float(std::clamp(position, 0L, kFaderMax)) * 0.001f;
    switch (nID) {
    case IDC_DECLICKER_LEVEL: m_fDeclicker = level; break;
    case IDC_DECRACKLER_LEVEL: m_fDecrackler = level; break;
    case IDC_DECLIPPER_LEVEL: m_fDeclipper = level; break;
    case IDC_DENOISER_LEVEL: m_fDenoiser = level; break;
    default: return;
    }
    ApplySettings();
}

void CRestorationPage::ApplySettings()
{
    // An effect without IBypass is left as it is, and so is one without IEffectParameters in the
    // helper below.
    const auto bypass = [](IAudioTransform* effect, bool on) {
        if (auto b = CComPtr<IUnknown>(effect).As<IBypass>())
            b->SetBypass(on ? VARIANT_TRUE : VARIANT_FALSE);
    };
    const auto parameter = [](IAudioTransform* effect, LONG index, float value) {
        if (auto p = CComPtr<IUnknown>(effect).As<IEffectParameters>())
            p->SetParameter(index, value);
    };
    if (m_pClickFilter) {
        // Two switches share this filter, so it is bypassed when both are off. With the declicker
        // on at 0.4 and the decrackler off it stays active with parameters 0.4 and 0, and the zero
        // silences the half that is off.
        bypass(m_pClickFilter, !m_bDeclicker && !m_bDecrackler);
        parameter(m_pClickFilter, 0, m_bDeclicker ? m_fDeclicker : 0.0f);
        parameter(m_pClickFilter, 1, m_bDecrackler ? m_fDecrackler : 0.0f);
    }
    if (m_pDeclipper) {
        bypass(m_pDeclipper, !m_bDeclipper);
        // The level is passed on even when the switch is off, since the bypass alone takes this
        // effect out.
        parameter(m_pDeclipper, 0, m_fDeclipper);
    }
    if (m_pNoiseReduction) {
        bypass(m_pNoiseReduction, !m_bDenoiser);
        parameter(m_pNoiseReduction, 0, m_fDenoiser);
    }
    // A settings dialog shows the same parameters, so existing ones read them again after a fader
    // or switch has moved.
    for (auto& dlg : m_settingsDlgs)
        if (dlg)
            dlg->RefreshPages();
}

void CRestorationPage::UpdateControls()
{
    if (!m_hWnd)
        return;
    // The fields are the source and the controls follow them. A control that shows something else
    // is set back here.
    SetFaderPos(IDC_DECLICKER_LEVEL, FaderPosition(m_fDeclicker));
    SetFaderPos(IDC_DECRACKLER_LEVEL, FaderPosition(m_fDecrackler));
    SetFaderPos(IDC_DECLIPPER_LEVEL, FaderPosition(m_fDeclipper));
    SetFaderPos(IDC_DENOISER_LEVEL, FaderPosition(m_fDenoiser));
    SetSwitchState(IDC_DECLICKER, m_bDeclicker);
    SetSwitchState(IDC_DECRACKLER, m_bDecrackler);
    SetSwitchState(IDC_DECLIPPER, m_bDeclipper);
    SetSwitchState(IDC_DENOISER, m_bDenoiser);

    const bool running = IsPreviewing();
    EnableSkinButton(IDC_PLAY_CURSOR, !running);
    EnableSkinButton(IDC_PLAY_ALL, !running);
    EnableSkinButton(IDC_STOP, running);
    for (UINT id : {IDC_PLAY_CURSOR, IDC_PLAY_ALL, IDC_STOP})
        if (wxWindow* w = GetDlgItem(int(id)))
            w->Refresh();

    ANCHORPOS head = 0;
    auto markers = m_pAudio.As<IAnchorCollection>();
    // Next needs at least one marker: a head position of 0 means the collection is empty. Markers
    // that are not regions count too, although the track list leaves them out.
    EnableNext(markers && SUCCEEDED(markers->GetHeadPosition(&head)) && head != 0);
    m_pMgr->UpdateButtons();
}

void CRestorationPage::OnEffectSettings(UINT nID)
{
    // The noise reduction is the fallback; the ids tested below replace all three values together.
    // Declicker and decrackler lead to the same dialog because they are one effect.
    int index = kNoiseReduction;
    IAudioTransform* effect = m_pNoiseReduction;
    CLSID clsid = CLSID_NoiseReduction;
    if (nID == IDC_DECLICKER_SETTINGS || nID == IDC_DECRACKLER_SETTINGS) {
        index = kClickFilter;
        effect = m_pClickFilter;
        clsid = CLSID_ClickFilter;
    } else if (nID == IDC_DECLIPPER_SETTINGS) {
        index = kDeclipperEffect;
        effect = m_pDeclipper;
        clsid = CLSID_Declipper;
    }
    if (!effect)
        return;
    auto& dlg = m_settingsDlgs[std::size_t(index)];
    // Made on first use and kept until OnDestroy, so a later click shows the same window again.
    if (!dlg) {
        dlg = std::make_unique<CApplyTransformDlg>(nullptr, nullptr, 0, effect, FALSE, clsid);
        dlg->CreateSettingsWindow();
    }
    dlg->ShowWindow(true);
    dlg->RefreshPages();
}

// ---- the display's selection, analysis, repair ---------------------------------------

CSection CRestorationPage::GetSelection() const
{
    // Without a display the selection is 0 to 0, which callers treat as empty.
    LONGLONG start = 0, end = 0;
    if (m_pWave) {
        m_pWave->GetSelectionStart(&start);
        m_pWave->GetSelectionEnd(&end);
    }
    return CSection(start, end);
}

void CRestorationPage::OnSelectionChanged(std::int64_t start, std::int64_t end)
{
    const int rate = m_pAudioDoc ? m_pAudioDoc->GetSampleRate() : 44100;
    const std::int64_t length = end - start;
    EnableSkinButton(IDC_INTERPOLATE, CanInterpolate(length, rate));
    // A range of any length above 0 can be analysed, whereas interpolation has a test of its own
    // that also takes the sample rate.
    EnableSkinButton(IDC_NOISE_ANALYSIS, length > 0);
}

// Learns the noise from a range in a modal task and hands the profile to the noise reduction. The
// result is true once the profile has been applied, and AutoAnalyseNoise relies on that to decide
// whether the audio counts as analysed.
bool CRestorationPage::AnalyseNoise(const CSection& range)
{
    if (range.GetLength() <= 0 || !m_pAudio)
        return false;
    CNoiseAnalysisTask task(m_pAudio, range, true);
    const INT_PTR result = RunModalTask(task);
    // Counts the tasks that were run, cancelled and failed ones included.
    ++m_nAnalyses;
    if (result != IDOK || !task.HasProfile())
        return false;
    if (!m_pNoiseReduction || !task.ApplyProfile(m_pNoiseReduction))
        return false;
    // Kept after the effect has accepted it, so a failed or cancelled run leaves the earlier
    // profile in place.
    m_noiseProfile = task.GetProfile();
    return true;
}

bool CRestorationPage::AutoAnalyseNoise()
{
    CAudioFingerprint now = TakeAudioFingerprint(m_pAudio);
    // Empty audio is left out, and so is audio equal to the last one analysed, so coming back to
    // the page does not repeat the task.
    if (now.length <= 0 || now == m_analysed)
        return false;
    const bool done = AnalyseNoise(CSection(0, now.length));
    // A cancelled analysis is asked for again on the next show.
    if (done)
        m_analysed = std::move(now);
    return done;
}

// Leaves m_analysed alone. After a successful automatic analysis of the same audio, that one is
// not repeated on the next show, and the profile learned here stays.
void CRestorationPage::OnNoiseAnalysis() { AnalyseNoise(GetSelection()); }

void CRestorationPage::OnInterpolate()
{
    if (!m_pAudioDoc)
        return;
    const CSection selection = GetSelection();
    // The same test that enables the button, made again on the selection as it is now.
    if (!CanInterpolate(selection.GetLength(), m_pAudioDoc->GetSampleRate()))
        return;
    // The preview reads the audio that is about to be changed, so it stops first.
    if (IsPreviewing())
        StopPreview();
    m_pAudioDoc->Interpolate(selection, DWORD(-1));
    if (m_pWave)
        m_pWave->Refresh();
}

void CRestorationPage::OnRedetectTracks()
{
    if (!m_pAudioDoc)
        return;
    // The preview is stopped before the document sets its track markers anew.
    if (IsPreviewing())
        StopPreview();
    m_pAudioDoc->SplitTracks(TRUE);
    FillTrackList();
    UpdateControls();
}

// ---- preview ------------------------------------------------------------------------

bool CRestorationPage::BuildPreviewGraph()
{
    // Builds the graph for m_previewRange, which has to be set beforehand. The result is false
    // when there is no playback device or audio source or the build fails, and callers run or
    // resume the graph just on true.
    if (IsPreviewing())
        StopPreview();
    m_previewGraph.Reset();
    for (IAudioTransform* effect : {m_pClickFilter.Get(), m_pDeclipper.Get(), m_pNoiseReduction.Get()})
        if (effect)
            m_previewGraph.AddTransform(effect);
    for (const auto& effect : m_chain.EnabledEffects()) {
        // The range differs from one preview to the next, so the further effects are told it at
        // each build.
        effect->SetSection(m_previewRange.m_nStart, m_previewRange.m_nEnd);
        m_previewGraph.AddTransform(effect);
    }
    CComPtr<IAudioOutputDevice> device = GetEffectPlaybackDevice();
    auto source = m_pAudio.As<IAudioSource>();
    return device && source && m_previewGraph.BuildForPreview(m_previewRange, source, -1, device);
}

void CRestorationPage::StartPreview(const CSection& range)
{
    if (range.GetLength() <= 0)
        return;
    // BuildPreviewGraph and OnTimer read the range from this field, so it is set before the graph
    // is built.
    m_previewRange = range;
    if (BuildPreviewGraph())
        m_previewGraph.Run();
    // -1 means no position has been seen yet, so the first tick cannot be taken for a wrap.
    m_nLastPosition = -1;
    UpdateControls();
    // Started even if the graph could not be built: the next tick then finds no preview running
    // and ends in StopPreview, which stops the timer.
    SetTimer(kPreviewTimer, kPreviewTimerMs);
}

void CRestorationPage::StopPreview()
{
    // Stopped first, because UpdateControls below asks IsPreviewing which of the play and stop
    // buttons to enable.
    m_previewGraph.Stop();
    // With a selection the cursor returns to its start, ready to play it again; without one it
    // stays where playback ended.
    const CSection selection = GetSelection();
    if (selection.GetLength() > 0 && m_pWave)
        m_pWave->SetCursor(selection.m_nStart);
    UpdateControls();
    KillTimer(kPreviewTimer);
}

void CRestorationPage::RebuildPreview()
{
    if (!IsPreviewing()) {
        // Nothing plays: the graph only lets go of the effects.
        m_previewGraph.Reset();
        return;
    }
    m_previewGraph.Pause();
    m_previewGraph.Reset();
    // The new graph takes the range from m_previewRange, so a selection changed during playback
    // does not alter what is being previewed.
    if (BuildPreviewGraph())
        m_previewGraph.Resume();
    UpdateControls();
}

void CRestorationPage::OnPlayFromCursor()
{
    CSection range = GetSelection();
    // A selection takes precedence over the cursor. Without one, a cursor at 500 in a recording of
    // 2000 plays 500 to 2000; a cursor at the end gives an empty range, which StartPreview
    // ignores.
    if (range.GetLength() <= 0 && m_pWave) {
        LONGLONG cursor = 0, length = 0;
        m_pWave->GetCursor(&cursor);
        m_pWave->GetLength(&length);
        range = CSection(cursor, length);
    }
    StartPreview(range);
}

void CRestorationPage::OnPlayAll()
{
    LONGLONG length = 0;
    if (m_pWave)
        m_pWave->GetLength(&length);
    // Without a display the length stays 0 and nothing is started.
    StartPreview(CSection(0, length));
}

void CRestorationPage::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kPreviewTimer)
        return;
    // The graph has ended without the page's doing; StopPreview still has to reset the buttons and
    // the timer.
    if (!IsPreviewing()) {
        StopPreview();
        return;
    }
    const std::int64_t position = m_previewGraph.GetPosition();
    if (m_pWave)
        m_pWave->SetCursor(position);
    // The graph loops its range: a position behind the last one means the
    // range has played to its end once.
    const bool wrapped = m_nLastPosition >= 0 && position < m_nLastPosition;
    m_nLastPosition = position;
    // For a range of 1000 to 5000, a position of 1100 after 4900 is a wrap and ends the preview.
    // The second test ends it when a tick lands on the range's end or beyond.
    if (wrapped || position >= m_previewRange.m_nEnd)
        StopPreview();
}

BOOL CRestorationPage::PreTranslateMessage(MSG* pMsg)
{
    // The space key starts and stops the preview whichever control has the focus, except while a
    // track title is being edited.
    if (pMsg->message == WM_KEYDOWN && !m_bEditingLabel) {
        if (pMsg->wParam == WXK_SPACE) {
            if (IsPreviewing())
                StopPreview();
            else
                OnPlayFromCursor();
            // The key counts as handled, so a focused button is not pressed by it as well.
            return TRUE;
        }
    }
    return CWizardPage::PreTranslateMessage(pMsg);
}

void CRestorationPage::OnAddEffect()
{
    // The chooser's result goes straight to AddEffect, which drops a null entry.
    if (EntryChooser()) {
        AddEffect(EntryChooser()());
        return;
    }
    CTransformBrowser browser;
    if (browser.DoModal() != IDOK)
        return;
    // A plug-in picked by file has a path and is made from it; with an empty path the chosen class
    // id is used.
    AddEffect(browser.m_strVSTPath.empty() ? std::make_unique<CTransformInfo>(browser.m_clsid)
                                           : std::make_unique<CTransformInfo>(browser.m_strVSTPath));
}
