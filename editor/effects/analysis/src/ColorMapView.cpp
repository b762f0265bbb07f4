/*
 * Shows the finished maps as stacked channel panels with a time ruler above, a frequency axis on
 * the left and a colour legend with an intensity axis below. OnCreate builds the three controls,
 * SetData takes over the maps and passes their limits to the controls, and OnDraw paints the
 * panels. ComputeLayout keeps the plot rectangle that UpdateCursorText uses to turn a mouse
 * position back into time, frequency and level. Drawing, layout and read-out share the same
 * spacing figures, so these have to change together.
 */
#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/window.h>

#include "appcore/BenchTrace.h"
#include "controls/control_ids.h"
#include "effectsanalysis/AnalysisStrings.h"
#include "effectsanalysis/AnalysisViews.h"
#include "framework/msgbox.h"
#include "resources/string_table.h"
#include "win32/bstr.h"
#include "win32/profile.h"

#include "PlotReadOut.h"
#include "PlotWindow.h"

namespace {

// Layout of the plot (pixels).
constexpr int kAxisWidth = 60;
constexpr int kRulerHeight = 30;
constexpr int kLegendHeight = 35;
// Plot origin, one pixel inside the frame line, which is drawn at x = 60 and y = 30.
constexpr int kPlotLeft = 61;
constexpr int kPlotTop = 31;
constexpr int kGap = 8;

} // namespace

CColorMapView::CColorMapView()
    : m_wndTimeRuler(CLSID_TimeRulerCtrl), m_wndFrequencyAxis(CLSID_ValueAxisCtrl), m_wndIntensityAxis(CLSID_ValueAxisCtrl)
{
    // Only the display mode comes from the profile here; SetData sets the sample rate again and
    // keeps the other values.
    m_timeString.SetParameters(static_cast<int>(GetProfileInt("TimeString", "Mode", 0)), m_nSampleRate, 4, 1);
}

CColorMapView::~CColorMapView() = default;

wxWindow* CColorMapView::CreateViewWindow(wxWindow* parent) { return CreatePlotWindow(*this, parent); }

// Creates the child controls with empty rectangles and lets the OnSize call at the end place them.
// A control whose interface is missing is skipped here and in the later methods.
int CColorMapView::OnCreate()
{
    wxWindow* self = m_hWnd;
    const wxRect empty(0, 0, 0, 0);
    m_wndFrequencyAxis.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, empty, self, kFrequencyAxisId);
    m_wndTimeRuler.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, empty, self, kTimeRulerId);
    m_wndIntensityAxis.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, empty, self, kIntensityAxisId);
    m_pFrequencyAxis = m_wndFrequencyAxis.GetControl<IValueAxisCtrl>();
    m_pTimeRuler = m_wndTimeRuler.GetControl<ITimeRulerCtrl>();
    m_pIntensityAxis = m_wndIntensityAxis.GetControl<IValueAxisCtrl>();
    if (m_pTimeRuler) {
        m_pTimeRuler->SetBackColor(kBackColour);
        m_pTimeRuler->SetRulerOption(0);
        m_pTimeRuler->SetForeColor(kForeColour);
        m_pTimeRuler->SetSampleRate(m_nSampleRate);
    }
    if (m_pFrequencyAxis) {
        m_pFrequencyAxis->SetBackColor(kBackColour);
        m_pFrequencyAxis->SetAxisStyle(0);
        // The margins match the plot: 30 is the ruler height, and the legend's 35 plus 17 reaches
        // height - 52, the last pixel row of the plot when the panels divide evenly.
        m_pFrequencyAxis->SetMarginTop(30);
        m_pFrequencyAxis->SetMarginBottom(17);
        m_pFrequencyAxis->SetCaption(CComBSTR(LoadResString(AnalysisStr::FrequencyCaption).c_str()));
        m_pFrequencyAxis->SetLabelStyle(8);
        m_pFrequencyAxis->SetForeColor(kForeColour);
    }
    if (m_pIntensityAxis) {
        m_pIntensityAxis->SetHorizontal(1);
        // Lines the scale up with the legend strip, whose frame runs from x = 60 to width - 21.
        m_pIntensityAxis->SetMarginLeft(61);
        m_pIntensityAxis->SetMarginRight(22);
        m_pIntensityAxis->SetCaption(CComBSTR(LoadResString(AnalysisStr::IntensityCaption).c_str()));
        m_pIntensityAxis->SetBackColor(kBackColour);
        m_pIntensityAxis->SetForeColor(kForeColour);
        m_pIntensityAxis->SetAxisStyle(0);
    }
    BindPlotReadOut(*this);
    wxSize s = m_hWnd->GetClientSize();
    OnSize(0, s.x, s.y);
    return 0;
}

// Each control is moved only if its window exists, and sizes are held at zero or more for very
// small windows. The refresh skips erasing because OnDraw fills the whole client area itself.
void CColorMapView::OnSize(UINT, int cx, int cy)
{
    if (m_wndFrequencyAxis.m_hWnd)
        m_wndFrequencyAxis.MoveWindow(wxRect(0, 0, kAxisWidth, std::max(0, cy - kLegendHeight)));
    if (m_wndTimeRuler.m_hWnd)
        m_wndTimeRuler.MoveWindow(wxRect(kAxisWidth, 0, std::max(0, cx - kAxisWidth), kRulerHeight));
    if (m_wndIntensityAxis.m_hWnd)
        m_wndIntensityAxis.MoveWindow(wxRect(0, cy - kLegendHeight, std::max(0, cx), kLegendHeight));
    ComputeLayout(cx, cy);
    if (m_hWnd)
        m_hWnd->Refresh(false);
}

wxString CColorMapView::GetTitleSuffix() const
{
    switch (m_nKind) {
    case 0: return LoadFrameworkString(AnalysisStr::SuffixSpectrogram);
    case 1: return LoadFrameworkString(AnalysisStr::SuffixWavelet);
    default: return {};
    }
}

// Takes ownership of the maps. The time range is not a parameter: m_range must already be set,
// since the ruler limits are read from it here.
void CColorMapView::SetData(int channels, std::vector<std::unique_ptr<CColorMap>> maps, int sampleRate, int kind,
                            float minAmplitude, float maxAmplitude)
{
    // At least one channel is kept because the layout divides by this count.
    m_nChannels = std::max(1, channels);
    m_pMaps = std::move(maps);
    m_nSampleRate = sampleRate;
    m_nKind = kind;
    m_fMinAmplitude = minAmplitude;
    m_fMaxAmplitude = maxAmplitude;
    m_timeString.SetParameters(m_timeString.GetMode(), sampleRate, m_timeString.GetBeatsPerBar(),
                               m_timeString.GetSamplesPerBeat());
    if (m_pFrequencyAxis && !m_pMaps.empty()) {
        // The first map speaks for all channels, which share the same frequency limits and scale.
        const CColorMap& first = *m_pMaps.front();
        m_pFrequencyAxis->SetMinimum(first.m_nMinFrequency);
        m_pFrequencyAxis->SetMaximum(first.m_nMaxFrequency);
        m_pFrequencyAxis->SetLogarithmic(first.m_bLogFrequency ? 1 : 0);
        m_pFrequencyAxis->SetChannelCount(m_nChannels);
    }
    if (m_pTimeRuler) {
        m_pTimeRuler->SetSampleRate(sampleRate);
        m_pTimeRuler->SetViewStart(m_range.m_nStart);
        m_pTimeRuler->SetViewEnd(m_range.m_nEnd);
    }
    if (m_pIntensityAxis) {
        m_pIntensityAxis->SetMinimum(static_cast<LONG>(minAmplitude));
        m_pIntensityAxis->SetMaximum(static_cast<LONG>(maxAmplitude));
    }
    // Has to follow the assignment of m_nKind, which selects the palette setting to read.
    BuildLegend();
    // Makes the next OnDraw close the first-paint trace once.
    m_bTracePaint = true;
    if (m_hWnd) {
        wxSize s = m_hWnd->GetClientSize();
        ComputeLayout(s.x, s.y);
        m_hWnd->Refresh(false);
    }
}

// Draws the legend from the palette in the profile, using the section that belongs to the kind.
void CColorMapView::BuildLegend()
{
    int palette = 0;
    if (m_nKind == 0)
        palette = static_cast<int>(GetProfileInt("Spectrogram", "Palette", 0));
    else if (m_nKind == 1)
        palette = static_cast<int>(GetProfileInt("Wavelet Transform", "Palette", 0));
    // One row in which pixel i has level i, so the strip shows the palette from the lowest level
    // to the highest.
    BYTE ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = static_cast<BYTE>(i);
    m_legend.Create(palette, 256, 1, ramp);
}

// Gives each channel a map of a single pixel at level 0, so OnDraw has something to paint before
// data arrives.
void CColorMapView::InitEmptyMaps()
{
    m_pMaps.clear();
    // Four bytes for one pixel, because bitmap rows are padded to a multiple of four.
    const BYTE zero[4] = {0, 0, 0, 0};
    for (int c = 0; c < m_nChannels; ++c) {
        auto map = std::make_unique<CColorMap>();
        map->Create(0, 1, 1, zero);
        m_pMaps.push_back(std::move(map));
    }
}

void CColorMapView::CreatePlaceholderMaps()
{
    if (m_pFrequencyAxis) {
        // Half the sample rate is the highest frequency the audio can hold.
        m_pFrequencyAxis->SetMaximum(m_nSampleRate / 2);
        m_pFrequencyAxis->SetChannelCount(m_nChannels);
    }
    if (m_pTimeRuler) {
        m_pTimeRuler->SetViewStart(m_range.m_nStart);
        m_pTimeRuler->SetViewEnd(m_range.m_nEnd);
    }
    InitEmptyMaps();
}

// Recovers the panel height from the plot rectangle, undoing ComputeLayout: n panels have n - 1
// gaps between them. A plot height of 318 with 2 channels gives (318 - 16 + 8) / 2 = 155.
int CColorMapView::GetPanelHeight() const
{
    return (m_rcPlot.height - m_nChannels * kGap + kGap) / m_nChannels;
}

void CColorMapView::ComputeLayout(int width, int height)
{
    const int c = m_nChannels;
    // 74 is the 31 pixels above the plot plus the 51 below it, less the one gap that the last
    // panel does not need. For a height of 400 and 2 channels h is 155 and bottom is 2 * 163 + 23
    // = 349.
    const int h = (height - c * kGap - 74) / c;
    const int bottom = c * (h + kGap) + 23;
    m_rcPlot = wxRect(kPlotLeft, kPlotTop, std::max(0, width - 1 - kPlotLeft), std::max(0, bottom - kPlotTop));
}

void CColorMapView::OnDraw(wxDC* pDC)
{
    if (m_pMaps.empty())
        CreatePlaceholderMaps();
    const wxSize size = m_hWnd ? m_hWnd->GetClientSize() : wxSize(0, 0);
    const int W = size.x, H = size.y, c = m_nChannels;
    // Refreshes m_rcPlot so that the cursor read-out matches what is painted now.
    ComputeLayout(W, H);
    const wxColour back = ColourFromRef(kBackColour), fore = ColourFromRef(kForeColour);
    pDC->SetPen(*wxTRANSPARENT_PEN);
    pDC->SetBrush(wxBrush(back));
    pDC->DrawRectangle(0, 0, W, H);
    // Repeats the formula of ComputeLayout and must stay equal to it. A window too low for any
    // panel gives h of zero or less, and the plot is then skipped.
    const int h = (H - c * kGap - 74) / c;
    const int B = c * (h + kGap) + 23;
    if (h > 0) {
        pDC->SetPen(wxPen(fore));
        pDC->SetBrush(*wxTRANSPARENT_BRUSH);
        pDC->DrawRectangle(60, 30, W - 1 - 60, B + 1 - 30);
        // The second test leaves a panel blank when there are fewer maps than channels.
        for (int k = 0; k < c && k < static_cast<int>(m_pMaps.size()); ++k) {
            const int y = kPlotTop + k * (h + kGap);
            m_pMaps[static_cast<size_t>(k)]->Draw(pDC, kPlotLeft, y, W - 1 - kPlotLeft, h);
            if (k + 1 < c) {
                // The band between two channels, with a line at each edge.
                pDC->SetPen(*wxTRANSPARENT_PEN);
                pDC->SetBrush(wxBrush(back));
                pDC->DrawRectangle(kPlotLeft, y + h, W - 1 - kPlotLeft, kGap - 1);
                pDC->SetPen(wxPen(fore));
                pDC->DrawLine(60, y + h, W - 1, y + h);
                pDC->DrawLine(60, y + h + kGap - 1, W - 1, y + h + kGap - 1);
            }
        }
    }
    pDC->SetPen(*wxTRANSPARENT_PEN);
    pDC->SetBrush(wxBrush(back));
    // Clears the strip below the frame; it must come before the legend, which is painted inside
    // it.
    pDC->DrawRectangle(60, std::max(0, B) + 1, W + 1 - 60, std::max(0, H - 34 - B - 1));
    if (W - 80 > 0 && H > 44) {
        // The strip is 9 pixels high and ends at H - 35, exactly where the intensity axis begins.
        m_legend.Draw(pDC, 60, H - 44, W - 80, 9);
        pDC->SetPen(wxPen(fore));
        pDC->SetBrush(*wxTRANSPARENT_BRUSH);
        pDC->DrawRectangle(60, H - 44, W - 20 - 60, 9);
    }
    if (m_bTracePaint) {
        m_bTracePaint = false;
        BenchTraceEnd("first-paint");
    }
}

// Builds the text for the point under the mouse. Outside the plot, or in a gap between panels, it
// returns early and m_strCursorText keeps its previous value.
void CColorMapView::UpdateCursorText(const wxPoint& point)
{
    if (m_pMaps.empty() || !m_rcPlot.Contains(point) || m_rcPlot.width <= 0)
        return;
    const int left = m_rcPlot.x, top = m_rcPlot.y, right = m_rcPlot.x + m_rcPlot.width,
              bottom = m_rcPlot.y + m_rcPlot.height;
    const int x = point.x, y = point.y;
    // Linear in x: with a range of 0 to 48000 and a plot 480 pixels wide, 120 pixels from the left
    // gives 12000.
    const std::int64_t position =
        m_range.m_nStart + (m_range.m_nEnd - m_range.m_nStart) * (x - left) / std::max(1, right - left);
    m_timeString.Format(position);

    const int p = GetPanelHeight();
    if (p <= 0)
        return;
    // Height above the bottom of the panel, measured upwards from the plot's bottom edge because
    // frequency rises that way. The remainder removes whole panels together with their gaps.
    const int inPanel = (bottom - y) % (p + kGap);
    const double fraction = static_cast<double>(inPanel) / p;
    LONG lo = 0, hi = 0;
    if (m_pFrequencyAxis) {
        m_pFrequencyAxis->GetMinimum(&lo);
        m_pFrequencyAxis->GetMaximum(&hi);
    } else {
        lo = m_pMaps.front()->m_nMinFrequency;
        hi = m_pMaps.front()->m_nMaxFrequency;
    }
    double frequency;
    // Mirrors the geometric row spacing of the wavelet picture: from 20 to 20480 Hz, half way up
    // reads 640. A lower limit of zero has no such scale and falls through to the linear case.
    if (m_nKind == 1 && lo > 0)
        frequency = lo * std::pow(static_cast<double>(hi) / lo, fraction);
    else
        frequency = lo + (hi - lo) * fraction;
    const int shownFrequency = static_cast<int>(frequency);
    const int channel = std::clamp((y - top) / (p + kGap), 0, static_cast<int>(m_pMaps.size()) - 1);
    // Rejects points in a gap, where the fraction exceeds 1. With panels of 155 pixels and limits
    // of 0 and 24000, a height of 159 gives 24619.
    if (hi < shownFrequency)
        return;
    const CColorMap& map = *m_pMaps[static_cast<size_t>(channel)];
    // Row and column stay inside the image (the top pixel row of a panel
    // would read one row past it).
    const int column = static_cast<int>(static_cast<std::int64_t>(x - left) * map.GetWidth() / std::max(1, right - left));
    // No vertical flip is needed, since both inPanel and the stored rows count from the bottom.
    const int row = static_cast<int>(static_cast<std::int64_t>(inPanel) * map.GetHeight() / p);
    const BYTE pixel = map.GetPixel(column, row);
    // Reverses CAnalysisTask::LevelByte to within one step: with limits of -120 and 0, pixel 127
    // reads about -60.2.
    const double intensity = m_fMinAmplitude + pixel / 255.0 * (m_fMaxAmplitude - m_fMinAmplitude);
    // The resource string must take a string, an int and a double in this order.
    m_strCursorText.Printf(LoadFrameworkString(AnalysisStr::ColorMapReadout),
                           wxString::FromUTF8(m_timeString.GetText()), shownFrequency, intensity);
}
