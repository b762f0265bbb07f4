// The result windows: each opens with its axes; layouts from the window
// size; read-outs at the brightest rows and at the peaks name the tones'
// frequencies; read-outs at panel edges and outside stay inside the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <wx/frame.h>

#include "analysis_fixture.h"
#include "effectsanalysis/AnalysisTask.h"
#include "effectsanalysis/AnalysisViews.h"
#include "gui_env.h"

namespace {

using namespace analysistest;

// Stereo at 44.1 kHz: 1 kHz left, 5 kHz right.
CComPtr<CMemorySource> TwoTones()
{
    const int rate = 44100;
    return CMemorySource::Create(Make(rate, 2,
                                      [&](int c, int i) {
                                          const double f = c == 0 ? 1000.0 : 5000.0;
                                          return static_cast<float>(0.5 * std::sin(2 * M_PI * f * i / rate));
                                      }),
                                 2, rate);
}

// The view's window in a frame of its own with a client area of `size`.
template <class View>
struct Window {
    explicit Window(wxSize size)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "analysis");
        frame->SetClientSize(size);
        view = new View;
        EXPECT_TRUE(view->Create(frame, nullptr));
        frame->Show();
        view->GetSafeHwnd()->SetSize(frame->GetClientSize());
        PumpEvents();
    }
    ~Window()
    {
        frame->Destroy();
        PumpEvents();
    }
    wxSize Client() const { return view->GetSafeHwnd()->GetClientSize(); }
    wxFrame* frame;
    View* view;
};

int FrequencyOf(const wxString& text)
{
    const int at = text.Find("Frequency: ");
    int f = -1;
    if (at != wxNOT_FOUND)
        std::sscanf(text.Mid(static_cast<size_t>(at)).utf8_string().c_str(), "Frequency: %d", &f);
    return f;
}

class AnalysisViews : public AnalysisTest {};

TEST_F(AnalysisViews, ColorMapReadOutAtTheBrightestRowsNamesTheTones)
{
    // FFT 512: bins of 86 Hz, 257 rows, fewer than the panels' pixels.
    SetProfile("Spectrogram", {{"FFTSize", 512}, {"Width", 200}, {"MinimumFrequency", 0}, {"MaximumFrequency", 22050}});
    auto source = TwoTones();
    CAnalysisTask task(source, {0, 44100}, kAnalysisSpectrogram);
    RunAndFinish(task);
    ASSERT_TRUE(task.HasResult());

    Window<CColorMapView> w(wxSize(640, 700));
    CColorMapView& view = *w.view;
    EXPECT_TRUE(view.GetFrequencyAxis() && view.GetIntensityAxis() && view.GetTimeRuler());
    view.SetRange(task.GetRange());
    view.SetData(2, task.TakeColorMaps(), 44100, kAnalysisSpectrogram, -100.0f, 0.0f);
    PumpEvents();
    EXPECT_EQ(view.GetTitleSuffix(), " (spectrogram)");
    LONG lo = -1, hi = -1;
    view.GetFrequencyAxis()->GetMinimum(&lo);
    view.GetFrequencyAxis()->GetMaximum(&hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 22050);

    const wxSize client = w.Client();
    const int p = (client.y - 2 * 8 - 74) / 2;
    EXPECT_EQ(view.GetPanelHeight(), p);
    const wxRect plot = view.GetPlotRect();
    const int bottom = plot.y + plot.height;
    const int x = plot.x + plot.width / 2;
    for (int channel = 0; channel < 2; ++channel) {
        const CColorMap& map = *view.GetMaps()[static_cast<size_t>(channel)];
        const int column = (x - plot.x) * map.GetWidth() / plot.width;
        const int row = BrightestRow(map, column);
        // A pixel row of this channel's panel that shows that image row.
        int y = -1;
        for (int yy = plot.y; yy < bottom; ++yy) {
            const int inPanel = (bottom - yy) % (p + 8);
            if ((yy - plot.y) / (p + 8) == channel && inPanel < p && inPanel * map.GetHeight() / p == row) {
                y = yy;
                break;
            }
        }
        ASSERT_GE(y, 0) << channel;
        view.UpdateCursorText(wxPoint(x, y));
        const int want = channel == 0 ? 1000 : 5000;
        EXPECT_NEAR(FrequencyOf(view.GetCursorText()), want, 44100.0 / 512) << view.GetCursorText();
    }

    // Edges: the top pixel row, the bottom row, the gap, the corners. The
    // read-out stays inside the images (the sanitizer would catch a stray read).
    for (wxPoint at : {wxPoint(plot.x, plot.y), wxPoint(plot.x + plot.width - 1, plot.y),
                       wxPoint(plot.x, bottom - 1), wxPoint(x, plot.y + p), wxPoint(x, plot.y + p + 4),
                       wxPoint(plot.x + plot.width - 1, bottom - 1)}) {
        view.UpdateCursorText(at);
        EXPECT_FALSE(view.GetCursorText().empty());
    }
    // Outside the plot the text keeps its last value.
    const wxString last = view.GetCursorText();
    view.UpdateCursorText(wxPoint(5, 5));
    EXPECT_EQ(view.GetCursorText(), last);
}

TEST_F(AnalysisViews, ColorMapLayoutAndTinyWindows)
{
    Window<CColorMapView> w(wxSize(640, 480));
    CColorMapView& view = *w.view;
    std::vector<std::unique_ptr<CColorMap>> maps;
    const BYTE pixels[8] = {0, 255, 0, 0, 255, 0, 0, 0};
    for (int c = 0; c < 2; ++c) {
        maps.push_back(std::make_unique<CColorMap>());
        maps.back()->Create(0, 2, 2, pixels);
    }
    view.SetRange({0, 1000});
    SetProfile("Wavelet Transform", {{"Palette", 2}});
    view.SetData(2, std::move(maps), 44100, kAnalysisWavelet, -100.0f, 0.0f);
    PumpEvents();
    // Two channels in 640 x 480: panels of (480 - 16 - 74) / 2 = 195 pixels.
    if (w.Client() == wxSize(640, 480)) {
        EXPECT_EQ(view.GetPanelHeight(), 195);
    }
    EXPECT_EQ(view.GetTitleSuffix(), " (wavelet transform)");
    // The legend shows the wavelet's palette (2: white on black).
    EXPECT_EQ(view.GetLegend().GetColours()[0].rgbRed, 255);
    EXPECT_EQ(view.GetLegend().GetWidth(), 256);

    // So small that the panels have no height: nothing drawn, no read-out.
    w.frame->SetClientSize(wxSize(120, 60));
    w.view->GetSafeHwnd()->SetSize(w.frame->GetClientSize());
    w.view->GetSafeHwnd()->Refresh();
    w.view->GetSafeHwnd()->Update();
    PumpEvents();
    view.UpdateCursorText(wxPoint(70, 35));
}

TEST_F(AnalysisViews, SpectrumPanelsPeaksAndReadOuts)
{
    SetProfile("Spectrum", {{"FFTSize", 4096}});
    auto source = TwoTones();
    CAnalysisTask task(source, {0, 44100}, kAnalysisSpectrum);
    RunAndFinish(task);
    ASSERT_TRUE(task.HasResult());

    Window<CSpectrumView> w(wxSize(600, 400));
    CSpectrumView& view = *w.view;
    view.SetData(2, task.GetSpectrum().data(), task.GetRange(), 44100, task.GetBins(), -100.0f, 0.0f, 20.0f, 22050.0f,
                 false);
    PumpEvents();
    // Two channels in 600 x 400: panels of (400 - 40 - 16 - 12) / 2 = 166,
    // the second starting at y 194.
    if (w.Client() == wxSize(600, 400)) {
        EXPECT_EQ(view.GetPanelHeight(), 166);
        EXPECT_EQ(view.GetPlotRect(), wxRect(40, 20, 540, 2 * (166 + 8) + 12 - 20));
    }
    const wxRect plot = view.GetPlotRect();
    for (int channel = 0; channel < 2; ++channel) {
        // The column that draws the highest line.
        int best = 0, previous = 0;
        float top = -1.0f;
        for (int x = 0; x < plot.width; ++x) {
            const float a = view.ColumnValue(channel, view.BinOf(view.FrequencyAt(double(x) / plot.width)), previous);
            if (a > top) {
                top = a;
                best = x;
            }
        }
        const int y = plot.y + channel * plot.height / 2 + plot.height / 4;
        view.UpdateCursorText(wxPoint(plot.x + best, y));
        const int want = channel == 0 ? 1000 : 5000;
        EXPECT_NEAR(FrequencyOf(view.GetCursorText()), want, 2.0 * 22050.0 / plot.width) << view.GetCursorText();
    }
    // Read-outs at the right edge (the last bin and past it) and outside.
    view.UpdateCursorText(wxPoint(plot.x + plot.width - 1, plot.y + plot.height - 1));
    EXPECT_FALSE(view.GetCursorText().empty());
    view.UpdateCursorText(wxPoint(2, 2));
    EXPECT_TRUE(view.GetCursorText().empty());
}

TEST_F(AnalysisViews, SpectrumColumnsAverageTheirBinsAndIgnoreBinsOutside)
{
    Window<CSpectrumView> w(wxSize(300, 200));
    CSpectrumView& view = *w.view;
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    view.SetData(1, values, {0, 100}, 16, 8, -100.0f, 0.0f, 1.0f, 8.0f, true);
    int previous = 0;
    EXPECT_EQ(view.ColumnValue(0, 3, previous), (2.0f + 3.0f + 4.0f) / 3.0f); // bins 1..3
    EXPECT_EQ(previous, 3);
    EXPECT_EQ(view.ColumnValue(0, 3, previous), 4.0f); // the same bin again: its value
    EXPECT_EQ(view.ColumnValue(0, 8, previous), 0.0f); // past the last bin
    EXPECT_EQ(view.ColumnValue(0, -1, previous), 0.0f);
    // A level at the floor is the floor; above the maximum it is above 0 dB.
    EXPECT_EQ(view.Level(1e-5f), -100.0f);
    EXPECT_GT(view.Level(2.0f), 0.0f);
    // Logarithmic scale: f(0) is the minimum, f(1) the maximum.
    EXPECT_NEAR(view.FrequencyAt(0.0), 1.0, 1e-9);
    EXPECT_NEAR(view.FrequencyAt(1.0), 8.0, 1e-9);
}

} // namespace
