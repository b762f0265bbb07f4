#pragma once
// CRestorationPage: page 243 of the cleaning wizard, where the recording is
// cleaned.
//
// Four switch-and-fader pairs drive three restoration effects of the
// engine: Declicker and Decrackler share the click filter (parameters 0 and
// 1), Declipper the declipper, Denoiser the noise reduction (parameter 0 for
// each; levels 0.0 .. 1.0, faders 0 .. 1000). An effect is bypassed while
// its switch (both switches for the click filter) is off. A list of further
// effects (a CTransformChain) runs after them. The output applies exactly
// what the preview plays, in the same order: click filter, declipper, noise
// reduction, then the ticked further effects in list order; Next hands that
// list to the output pages.
//
// A noise profile is measured automatically over the whole recording when
// the page is shown and the audio changed since the last measurement (so a
// profile measured from a selection survives a visit to the output pages),
// or by the user from a selection ("Noise analysis").
//
// The track list is a view of the document's region markers (add, remove,
// rename in place, select to show); it is refilled after every change.
//
// The page owns the effects and keeps them alive for the wizard's
// lifetime. User-interface thread only; the preview streams on the graph's
// threads and the noise analysis on its task's worker while the progress
// dialog runs.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appcore/Section.h"
#include "appui/ax_control.h"
#include "appui/wizard.h"
#include "common/IAudioTransform.h"
#include "controls/scales.h"
#include "controls/wave_display.h"
#include "engine/audio_data.h"
#include "effectschain/TransformChain.h"
#include "effectsgraph/TransformGraph.h"

class CAudioDoc;
class CApplyTransformDlg;
class CEffectList;
class wxListCtrl;

// How the page makes its three restoration effects; tests replace it (an
// empty function restores CoCreateInstance). Answers the previous one.
using RestorationEffectFactory = std::function<HRESULT(const CLSID& clsid, CComPtr<IAudioTransform>& effect)>;
RestorationEffectFactory SetRestorationEffectFactory(RestorationEffectFactory factory);

// Where "Add" (further effects) takes its entry from: the tools browser
// unless a test sets a chooser (null: cancelled).
using RestorationEntryChooser = std::function<std::unique_ptr<CTransformInfo>()>;
RestorationEntryChooser SetRestorationEntryChooser(RestorationEntryChooser chooser);

// A cheap picture of the audio's content (length, format, a coarse
// envelope from the engine's summaries): equal pictures mean the automatic
// noise analysis need not run again.
struct CAudioFingerprint {
    std::int64_t length = -1;
    int rate = 0;
    int channels = 0;
    std::vector<float> envelope;
    bool operator==(const CAudioFingerprint&) const = default;
};
CAudioFingerprint TakeAudioFingerprint(IUnknown* audio);

class CRestorationPage : public CWizardPage {
public:
    static constexpr UINT IDD = 243;
    enum : UINT {
        IDC_WAVE = 1027,
        IDC_RULER = 1149,
        IDC_PLAY_CURSOR = 1163,
        IDC_PLAY_ALL = 1212,
        IDC_STOP = 1211,
        IDC_ZOOM_IN = 1213,
        IDC_ZOOM_OUT = 1215,
        IDC_NOISE_ANALYSIS = 1218,
        IDC_INTERPOLATE = 1217,
        IDC_REDETECT = 1216,
        IDC_DECLICKER = 1145,
        IDC_DECRACKLER = 1147,
        IDC_DECLIPPER = 1146,
        IDC_DENOISER = 1144,
        IDC_DECLICKER_LEVEL = 1138,
        IDC_DECRACKLER_LEVEL = 1139,
        IDC_DECLIPPER_LEVEL = 1141,
        IDC_DENOISER_LEVEL = 1140,
        IDC_DECLICKER_SETTINGS = 1167,
        IDC_DECRACKLER_SETTINGS = 1168,
        IDC_DECLIPPER_SETTINGS = 1170,
        IDC_DENOISER_SETTINGS = 1171,
        IDC_TRACK_TITLE = 1214,
        IDC_TRACKS = 1008,
        IDC_TRACK_ADD = 1188,
        IDC_TRACK_REMOVE = 1189,
        IDC_TRACK_EDIT = 1169,
        IDC_EFFECTS_TITLE = 1151,
        IDC_EFFECTS = 1150,
        IDC_EFFECT_ADD = 1164,
        IDC_EFFECT_REMOVE = 1165,
        IDC_EFFECT_EDIT = 1166,
    };
    static constexpr UINT_PTR kPreviewTimer = 100;
    static constexpr UINT kPreviewTimerMs = 20;
    static constexpr long kFaderMax = 1000;

    CRestorationPage(CAudioDoc* pDoc, CWizardMgr* pMgr);
    ~CRestorationPage() override;

    bool FillsPageArea() override { return true; }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnShow() override;
    void OnHide() override;
    void OnPrevious() override;
    void OnNext() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    // Gives the buttons, switches and columns the widths their captions
    // need (RestorationLayout.cpp); the faders take what is left.
    void LayOutButtons();

    // Hands the switches and levels to the effects (bypass, parameters) and
    // refreshes the settings dialogs. An effect that is missing or lacks an
    // interface is passed over; the others still get theirs.
    void ApplySettings();
    // Faders and switches from the fields, the play buttons from the
    // preview's state, Next from the document's markers.
    void UpdateControls();
    void FillTrackList();
    void FillEffectList();

    // Preview.
    bool BuildPreviewGraph();
    void RebuildPreview();
    void StartPreview(const CSection& range);
    void StopPreview();
    bool IsPreviewing() { return m_previewGraph.IsRunning(); }
    void OnPlayFromCursor();
    void OnPlayAll();

    // User events (also what the control events call).
    void OnSwitch(UINT nID, bool on);
    void OnFader(UINT nID, long position);
    void OnSelectionChanged(std::int64_t start, std::int64_t end);
    void OnNoiseAnalysis();
    void OnInterpolate();
    void OnRedetectTracks();
    void OnEffectSettings(UINT nID);

    // Track list.
    void OnTrackSelected(int row);
    void OnAddTrack();
    void OnRemoveTrack();
    void OnEditTrack();
    // Renames the row's region (no undo step) and refills the list unless
    // told not to; false when the row has no region.
    bool RenameTrack(int row, const CString& name, bool refill = true);

    // Further effects.
    void OnAddEffect();
    void AddEffect(std::unique_ptr<CTransformInfo> entry);
    void OnRemoveEffect();
    void OnEditEffect();
    void OnChecksChanged();
    void OnItemMoved(unsigned from, unsigned to);

    // Runs the automatic noise analysis over the whole recording when the
    // audio changed since the last one (and is not empty). True when one ran.
    bool AutoAnalyseNoise();
    // Runs a noise analysis over [start, end) and hands its profile to the
    // noise reduction when it ends with OK; true then.
    bool AnalyseNoise(const CSection& range);

    // Whether Interpolate is offered for a selection of `frames` frames.
    static bool CanInterpolate(std::int64_t frames, int rate) { return frames > 0 && frames <= rate / 10; }
    // The transforms the output applies, in order (what Next stores).
    std::vector<IUnknown*> OutputTransforms() const;
    // The transforms the preview plays, in order.
    std::vector<IUnknown*> PreviewTransforms() const;

    // State (public for the wizard's tests and the output pages).
    CComPtr<IAudioData> m_pAudio;
    CComPtr<IAudioTransform> m_pNoiseReduction;
    CComPtr<IAudioTransform> m_pClickFilter;
    CComPtr<IAudioTransform> m_pDeclipper;
    CTransformChain m_chain;
    float m_fDeclicker = 0.3f, m_fDecrackler = 0.2f, m_fDeclipper = 0.0f, m_fDenoiser = 0.5f;
    bool m_bDeclicker = true, m_bDecrackler = true, m_bDeclipper = false, m_bDenoiser = true;
    bool m_bFirstShow = true;
    bool m_bEditingLabel = false;
    CSection m_previewRange;
    CTransformGraph m_previewGraph;
    // The last noise profile handed to the noise reduction (empty: none).
    std::vector<float> m_noiseProfile;
    int m_nAnalyses = 0;

    CComPtr<IWaveDisplayCtrl> GetWaveDisplay() const { return m_pWave; }
    wxListCtrl* GetTrackList() const;
    CEffectList* GetEffectList() const { return m_pEffectList.get(); }
    CApplyTransformDlg* GetSettingsDialog(int index) const;
    // The positions of the rows' regions in the document's markers.
    const std::vector<std::int64_t>& GetTrackPositions() const { return m_trackPositions; }

private:
    CAudioDoc* m_pAudioDoc;
    CAXControl m_wndWave;
    CAXControl m_wndRuler;
    CComPtr<IWaveDisplayCtrl> m_pWave;
    CComPtr<ITimeRulerCtrl> m_pRuler;
    std::unique_ptr<CEffectList> m_pEffectList;
    // Click filter, declipper, noise reduction.
    std::array<std::unique_ptr<CApplyTransformDlg>, 3> m_settingsDlgs;
    std::vector<std::int64_t> m_trackPositions;
    CAudioFingerprint m_analysed;
    std::int64_t m_nLastPosition = -1;
    bool m_bFilling = false;

    CSection GetSelection() const;
    // Repaints the ruler and the display after the tracks changed.
    void RepaintMarkers();
    void SetTrackControls(int effect, bool enable);
};
