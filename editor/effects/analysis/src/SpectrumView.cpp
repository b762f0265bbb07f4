/*
 * Draws a spectrum as one panel of vertical lines per channel, beside two value axis controls, and
 * gives the frequency and level under the mouse as text. SetData copies the magnitudes, channel
 * after channel, and passes the ranges to the axes; OnDraw then maps each pixel column to a
 * frequency, a bin and a level. The cursor text uses the same mapping and the plot rectangle that
 * ComputeLayout stores, so drawing and read-out have to share those helpers. OnCreate must have
 * made the axes before SetData can label them.
 */
#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/window.h>

#include "controls/control_ids.h"
#include "effectsanalysis/AnalysisStrings.h"
#include "effectsanalysis/AnalysisViews.h"
#include "effectsanalysis/FftFrame.h"
#include "framework/msgbox.h"
#include "resources/string_table.h"
#include "win32/bstr.h"

#include "PlotReadOut.h"
#include "PlotWindow.h"

namespace {

constexpr int kPlotLeft = 40;
constexpr int kPlotTop = 20;
constexpr int kGap = 8;

} // namespace

CSpectrumView::CSpectrumView() : m_wndIntensityAxis(CLSID_ValueAxisCtrl), m_wndFrequencyAxis(CLSID_ValueAxisCtrl) {}

CSpectrumView::~CSpectrumView() = default;

wxWindow* CSpectrumView::CreateViewWindow(wxWindow* parent)
{
    wxWindow* w = CreatePlotWindow(*this, parent);
    w->SetMinSize(wxSize(200, 150));
    return w;
}

int CSpectrumView::OnCreate()
{
    wxWindow* self = m_hWnd;
    const wxRect empty(0, 0, 0, 0);
    m_wndIntensityAxis.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, empty, self, 100);
    m_wndFrequencyAxis.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, empty, self, 101);
    m_pIntensityAxis = m_wndIntensityAxis.GetControl<IValueAxisCtrl>();
    m_pFrequencyAxis = m_wndFrequencyAxis.GetControl<IValueAxisCtrl>();
    // Either control may be missing; the view then works without that axis, which is why SetData
    // tests both pointers too.
    for (IValueAxisCtrl* axis : {m_pIntensityAxis.Get(), m_pFrequencyAxis.Get()})
        if (axis) {
            axis->SetBackColor(kBackColour);
            axis->SetForeColor(kFrameColour);
        }
    BindPlotReadOut(*this);
    wxSize s = m_hWnd->GetClientSize();
    // Places the axes and computes the plot rectangle at once from the current client size.
    OnSize(0, s.x, s.y);
    return 0;
}

void CSpectrumView::OnSize(UINT, int cx, int cy)
{
    if (m_wndIntensityAxis.m_hWnd)
        m_wndIntensityAxis.MoveWindow(wxRect(0, 0, 40, std::max(0, cy - 35)));
    if (m_wndFrequencyAxis.m_hWnd)
        m_wndFrequencyAxis.MoveWindow(wxRect(35, std::max(0, cy - 39), std::max(0, cx - 35), 40));
    ComputeLayout(cx, cy);
    if (m_hWnd)
        m_hWnd->Refresh(false);
}

void CSpectrumView::SetData(int channels, const float* spectrum, const CSection& range, int sampleRate, int bins,
                            float minAmplitude, float maxAmplitude, float minFrequency, float maxFrequency,
                            bool logarithmic)
{
    // At least one channel, because the layout and the read-out divide by this count or clamp to
    // it.
    m_nChannels = static_cast<short>(std::max(1, channels));
    m_range = range;
    m_nSampleRate = sampleRate;
    m_nBins = std::max(0, bins);
    m_fMinAmplitude = minAmplitude;
    m_fMaxAmplitude = maxAmplitude;
    m_fMinFrequency = minFrequency;
    m_fMaxFrequency = maxFrequency;
    m_bLogFrequency = logarithmic;
    const size_t count = static_cast<size_t>(m_nChannels) * static_cast<size_t>(m_nBins);
    // A null spectrum gives an empty vector, which the resize turns into zeros, so m_pSpectrum has
    // channels x bins values whatever was passed.
    m_pSpectrum.assign(spectrum, spectrum ? spectrum + count : spectrum);
    m_pSpectrum.resize(count, 0.0f);
    if (m_pFrequencyAxis) {
        m_pFrequencyAxis->SetMaximum(static_cast<LONG>(maxFrequency));
        m_pFrequencyAxis->SetHorizontal(1);
        m_pFrequencyAxis->SetCaption(CComBSTR(LoadResString(AnalysisStr::FrequencyCaption).c_str()));
        m_pFrequencyAxis->SetMarginLeft(7);
        m_pFrequencyAxis->SetMarginRight(22);
        m_pFrequencyAxis->SetAxisStyle(1);
        m_pFrequencyAxis->SetMinimum(static_cast<LONG>(minFrequency));
        m_pFrequencyAxis->SetMaximum(static_cast<LONG>(maxFrequency));
        m_pFrequencyAxis->SetLogarithmic(logarithmic ? 1 : 0);
    }
    if (m_pIntensityAxis) {
        m_pIntensityAxis->SetChannelCount(m_nChannels);
        m_pIntensityAxis->SetMarginTop(22);
        m_pIntensityAxis->SetMarginBottom(7);
        m_pIntensityAxis->SetMinimum(static_cast<LONG>(minAmplitude));
        m_pIntensityAxis->SetMaximum(static_cast<LONG>(maxAmplitude));
        m_pIntensityAxis->SetCaption(CComBSTR(LoadResString(AnalysisStr::IntensityCaption).c_str()));
        m_pIntensityAxis->SetLabelStyle(8);
        m_pIntensityAxis->SetAxisStyle(1);
    }
    if (m_hWnd)
        m_hWnd->Refresh(false);
}

// v runs from 0 at the left edge to 1 at the right. Between 20 and 20000 Hz the middle is 20 *
// sqrt(1000), about 632 Hz, on the logarithmic scale and 10010 Hz on the linear one. A minimum of
// 0 has no ratio to raise, so it falls back to linear.
double CSpectrumView::FrequencyAt(double v) const
{
    if (m_bLogFrequency && m_fMinFrequency > 0.0f)
        return m_fMinFrequency * std::pow(static_cast<double>(m_fMaxFrequency) / m_fMinFrequency, v);
    return m_fMinFrequency + v * (m_fMaxFrequency - m_fMinFrequency);
}

// The bins span 0 to half the sample rate: with 1024 bins at 48000 Hz, 1000 Hz gives 42.67 and so
// bin 42. Half the sample rate itself gives 1024, one past the last bin, so callers check the
// range.
int CSpectrumView::BinOf(double frequency) const
{
    if (m_nSampleRate <= 0)
        return -1;
    return static_cast<int>(frequency * 2.0 * m_nBins / m_nSampleRate);
}

float CSpectrumView::Level(float value) const { return CFftFrame::LevelDb(value, m_fMinAmplitude); }

// Averages the bins passed since the previous column, so narrow peaks still count where a pixel
// covers several bins: previous 10 and index 13 average bins 11 to 13. Where several columns share
// a bin, its value is repeated. The caller keeps previous for one left-to-right pass over one
// channel.
float CSpectrumView::ColumnValue(int channel, int index, int& previous) const
{
    float a = 0.0f;
    if (index >= 0 && index < m_nBins && channel >= 0 && channel < m_nChannels) {
        const float* bins = m_pSpectrum.data() + static_cast<size_t>(channel) * static_cast<size_t>(m_nBins);
        if (index > previous) {
            double sum = 0.0;
            for (int k = previous + 1; k <= index; ++k)
                sum += bins[k];
            a = static_cast<float>(sum / std::max(1, index - previous));
        } else {
            a = bins[index];
        }
    }
    previous = index;
    return a;
}

int CSpectrumView::GetPanelHeight() const
{
    // The plot's bottom is channels x (h + 8) + 12, its top 20.
    return (m_rcPlot.height + kPlotTop - 12) / m_nChannels - kGap;
}

// With height 300 and two channels, h is (300 - 40 - 16 - 12) / 2 = 116 and the bottom 2 * 124 +
// 12 = 260, so the plot is 240 high. GetPanelHeight inverts this and OnDraw repeats the formula
// for h; the three must change together.
void CSpectrumView::ComputeLayout(int width, int height)
{
    const int c = m_nChannels;
    const int h = (height - 40 - c * kGap - 12) / c;
    const int bottom = c * (h + kGap) + 12;
    m_rcPlot = wxRect(kPlotLeft, kPlotTop, std::max(0, width - 20 - kPlotLeft), std::max(0, bottom - kPlotTop));
}

void CSpectrumView::OnDraw(wxDC* pDC)
{
    const wxSize size = m_hWnd ? m_hWnd->GetClientSize() : wxSize(0, 0);
    const int W = size.x, H = size.y, c = m_nChannels;
    ComputeLayout(W, H);
    pDC->SetPen(*wxTRANSPARENT_PEN);
    pDC->SetBrush(wxBrush(ColourFromRef(kBackColour)));
    pDC->DrawRectangle(0, 0, W, H);
    const int h = (H - 40 - c * kGap - 12) / c;
    // A window too low for its panels shows only the background.
    if (h <= 0)
        return;
    for (int k = 0; k < c; ++k) {
        const wxRect panel(kPlotLeft, kPlotTop + k * (h + kGap), W - 19 - kPlotLeft, h);
        if (panel.width <= 0)
            continue;
        pDC->SetPen(*wxTRANSPARENT_PEN);
        pDC->SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
        pDC->DrawRectangle(panel);
        DrawChannel(pDC, k, panel);
        // The frame comes after the columns, which would otherwise paint over its edge.
        pDC->SetPen(wxPen(ColourFromRef(kFrameColour)));
        pDC->SetBrush(*wxTRANSPARENT_BRUSH);
        pDC->DrawRectangle(panel);
    }
}

void CSpectrumView::DrawChannel(wxDC* pDC, int channel, const wxRect& panel)
{
    const int left = panel.x, right = panel.x + panel.width, top = panel.y, bottom = panel.y + panel.height;
    const float span = m_fMaxAmplitude - m_fMinAmplitude;
    pDC->SetPen(*wxBLACK_PEN);
    int previous = 0;
    for (int x = left; x < right; ++x) {
        const double v = static_cast<double>(x - left) / (right - left);
        const float a = ColumnValue(channel, BinOf(FrequencyAt(v)), previous);
        // Share of the panel height to fill: from -144 to 0 dB, a level of -36 gives 0.75, so the
        // line starts a quarter of the way down. An empty range gives 0 instead of a division by
        // zero.
        const float t = span != 0.0f ? std::clamp((Level(a) - m_fMinAmplitude) / span, 0.0f, 1.0f) : 0.0f;
        const int y = top + static_cast<int>((bottom - top) * (1.0f - t));
        // A column at the minimum level has no height and is left out.
        if (y < bottom)
            pDC->DrawLine(x, y, x, bottom);
    }
}

void CSpectrumView::UpdateCursorText(const wxPoint& point)
{
    if (!m_rcPlot.Contains(point) || m_rcPlot.width <= 0 || m_rcPlot.height <= 0) {
        m_strCursorText.clear();
        return;
    }
    const int left = m_rcPlot.x, top = m_rcPlot.y;
    const double v = static_cast<double>(point.x - left) / m_rcPlot.width;
    const double f = FrequencyAt(v);
    // Splits the plot height evenly, gaps included: with two channels in 240 pixels, row 130 gives
    // 260 / 240 = 1, the second channel.
    const int channel = std::clamp(m_nChannels * (point.y - top) / m_rcPlot.height, 0, m_nChannels - 1);
    const int index = BinOf(f);
    float level = m_fMinAmplitude;
    // Reads the single bin under the point, not the average DrawChannel may show there; outside
    // the data the level stays at the minimum.
    if (index >= 0 && index < m_nBins)
        level = Level(m_pSpectrum[static_cast<size_t>(channel) * static_cast<size_t>(m_nBins) + static_cast<size_t>(index)]);
    // The resource string must take an int and then a double, in this order.
    m_strCursorText.Printf(LoadFrameworkString(AnalysisStr::SpectrumReadout), static_cast<int>(f),
                           static_cast<double>(level));
}
