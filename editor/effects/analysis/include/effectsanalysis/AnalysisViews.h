#pragma once
// The result windows of the analyses.
//
// CColorMapView (spectrogram and wavelet transform): the channel maps one
// above the other between a frequency axis (left, id 100), a time ruler
// (top, id 101) and an intensity legend (bottom, id 102). A left click, or
// a move with the left button down, inside the plot reads out position,
// frequency and intensity (string 323); the read-out keeps its last text
// elsewhere. Row and column of a read-out are clamped into the map, and
// panels of height 0 or less are not drawn.
//
// CSpectrumView (spectrum): one panel per channel in which every pixel
// column is a line from the bottom up to the level of the bins it covers
// (linear or logarithmic frequency), an intensity axis at the left and a
// frequency axis at the bottom; the read-out gives frequency and level
// (string 593) and checks the bin range as the drawing does.
//
// Both own their data from SetData on; nothing recomputes it. The child
// frame shows GetCursorText in its status pane. User-interface thread only.
#include <memory>
#include <vector>

#include "appcore/Section.h"
#include "appcore/TimeString.h"
#include "appui/ax_control.h"
#include "controls/scales.h"
#include "effectsanalysis/ColorMap.h"
#include "framework/docview.h"

// The document of an analysis window: no file, nothing to save.
class CAnalysisDocument : public CDocument {
public:
    BOOL IsModified() override { return FALSE; }
};

class CColorMapView : public CView {
public:
    static constexpr UINT kFrequencyAxisId = 100;
    static constexpr UINT kTimeRulerId = 101;
    static constexpr UINT kIntensityAxisId = 102;
    static constexpr DWORD kBackColour = 0xFFEEE8; // RGB(232, 238, 255)
    static constexpr DWORD kForeColour = 0xB49678; // RGB(120, 150, 180)

    CColorMapView();
    ~CColorMapView() override;

    // The time range the maps cover (set before SetData) and how positions
    // are written in the read-out.
    void SetRange(const CSection& range) { m_range = range; }
    void SetTimeString(const CTimeString& ts) { m_timeString.CopyParameters(ts); }
    // Takes the maps over (one per channel).
    void SetData(int channels, std::vector<std::unique_ptr<CColorMap>> maps, int sampleRate, int kind,
                 float minAmplitude, float maxAmplitude);
    wxString GetCursorText() const { return m_strCursorText; }
    // " (spectrogram)" for kind 0, " (wavelet transform)" for kind 1.
    wxString GetTitleSuffix() const;

    // The read-out for a point of the client area (as a click there makes it).
    void UpdateCursorText(const wxPoint& point);
    // Layout of the last paint (or of the current size).
    wxRect GetPlotRect() const { return m_rcPlot; }
    int GetPanelHeight() const;
    const std::vector<std::unique_ptr<CColorMap>>& GetMaps() const { return m_pMaps; }
    const CColorMap& GetLegend() const { return m_legend; }
    IValueAxisCtrl* GetFrequencyAxis() const { return m_pFrequencyAxis; }
    IValueAxisCtrl* GetIntensityAxis() const { return m_pIntensityAxis; }
    ITimeRulerCtrl* GetTimeRuler() const { return m_pTimeRuler; }

    int OnCreate() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDraw(wxDC* pDC) override;
    wxWindow* CreateViewWindow(wxWindow* parent) override;
    // Placeholder maps of 1 x 1 (pixel 0), one per channel.
    virtual void InitEmptyMaps();

private:
    void BuildLegend();
    void CreatePlaceholderMaps();
    void ComputeLayout(int width, int height);

    CAXControl m_wndTimeRuler;
    CAXControl m_wndFrequencyAxis;
    CAXControl m_wndIntensityAxis;
    CComPtr<ITimeRulerCtrl> m_pTimeRuler;
    CComPtr<IValueAxisCtrl> m_pFrequencyAxis;
    CComPtr<IValueAxisCtrl> m_pIntensityAxis;
    wxString m_strCursorText;
    wxRect m_rcPlot;
    CColorMap m_legend;
    std::vector<std::unique_ptr<CColorMap>> m_pMaps;
    int m_nKind = 0;
    int m_nChannels = 1;
    int m_nSampleRate = 44100;
    float m_fMinAmplitude = -100.0f;
    float m_fMaxAmplitude = 0.0f;
    CSection m_range;
    CTimeString m_timeString;
    // The first paint after SetData ends the command's bench trace.
    bool m_bTracePaint = false;
};

class CSpectrumView : public CView {
public:
    static constexpr DWORD kBackColour = 0xFFEEE8;
    static constexpr DWORD kFrameColour = 0xB49678;

    CSpectrumView();
    ~CSpectrumView() override;

    // Copies channels x bins values (channel after channel).
    void SetData(int channels, const float* spectrum, const CSection& range, int sampleRate, int bins,
                 float minAmplitude, float maxAmplitude, float minFrequency, float maxFrequency, bool logarithmic);
    wxString GetCursorText() const { return m_strCursorText; }
    void UpdateCursorText(const wxPoint& point);

    // Frequency at fraction v of the plot's width; its bin.
    double FrequencyAt(double v) const;
    int BinOf(double frequency) const;
    // The linear value a pixel column of a channel shows, walking the
    // columns left to right as DrawChannel does (`previous` carries over).
    float ColumnValue(int channel, int index, int& previous) const;
    // Level of a linear value with the minimum amplitude as floor.
    float Level(float value) const;
    wxRect GetPlotRect() const { return m_rcPlot; }
    int GetPanelHeight() const;

    int OnCreate() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDraw(wxDC* pDC) override;
    wxWindow* CreateViewWindow(wxWindow* parent) override;

private:
    void DrawChannel(wxDC* pDC, int channel, const wxRect& panel);
    void ComputeLayout(int width, int height);

    CAXControl m_wndIntensityAxis;
    CAXControl m_wndFrequencyAxis;
    CComPtr<IValueAxisCtrl> m_pIntensityAxis;
    CComPtr<IValueAxisCtrl> m_pFrequencyAxis;
    std::vector<float> m_pSpectrum;
    int m_nSampleRate = 44100;
    short m_nChannels = 1;
    float m_fMinAmplitude = -100.0f, m_fMaxAmplitude = 0.0f;
    float m_fMaxFrequency = 22050.0f, m_fMinFrequency = 20.0f;
    wxRect m_rcPlot;
    wxString m_strCursorText;
    int m_nBins = 0;
    bool m_bLogFrequency = false;
    CSection m_range;
};
