// The wave view's analysis commands: Spectrogram (1700), Spectrum Analyzer
// (1701) and Wavelet Transform (1702) show their settings dialog and run an
// analysis of the selection as the document's task, whose result opens in a
// window of its own (made while the task runs); Statistics (32912) measures
// the selection under the progress dialog and shows the table.
#include <memory>
#include <vector>

#include "appcore/BenchTrace.h"
#include "appshell/EditorParts.h"
#include "appshell/PendingResultWindow.h"
#include "appshell/SonavelleApp.h"
#include "appview/WaveView.h"
#include "effectsanalysis/AnalysisDialogs.h"
#include "effectsanalysis/AnalysisTask.h"
#include "effectsanalysis/AnalysisViews.h"
#include "effectsanalysis/StatisticsDlg.h"
#include "effectsanalysis/StatisticsTask.h"
#include "appdoc/DocumentServices.h"

namespace {

constexpr UINT kCmdSpectrogram = 1700;
constexpr UINT kCmdSpectrum = 1701;
constexpr UINT kCmdWavelet = 1702;
constexpr UINT kCmdStatistics = 32912;

EditorDocKind ResultKind(int kind) { return kind == kAnalysisSpectrum ? EditorDocKind::Spectrum : EditorDocKind::ColorMap; }

// Shows the result of a finished analysis in its window (made while the task
// ran, or now when it could not be), or says why there is none; a failed
// analysis closes the window unseen.
void PresentAnalysis(CDocument* source, const CTimeString& timeString, CAnalysisTask& task,
                     std::unique_ptr<CPendingResultWindow> window)
{
    BenchTraceMark("result");
    if (!task.HasResult()) {
        window.reset();
        AppMessageBox(wxString::FromUTF8(task.GetErrorText()));
        return;
    }
    CSonavelleApp* app = GetSonavelleApp();
    if (!window && app)
        window = app->PrepareResultWindow(ResultKind(task.GetKind()), source);
    if (!window)
        return;
    const CAnalysisSettings& s = task.GetSettings();
    if (task.GetKind() == kAnalysisSpectrum) {
        window->Show([&](CView& v) {
            auto* view = dynamic_cast<CSpectrumView*>(&v);
            if (!view)
                return false;
            view->SetData(task.GetChannelCount(), task.GetSpectrum().data(), task.GetRange(), task.GetSampleRate(),
                          task.GetBins(), static_cast<float>(s.minAmplitude), static_cast<float>(s.maxAmplitude),
                          static_cast<float>(s.minFrequency), static_cast<float>(s.maxFrequency), s.logarithmic);
            return true;
        });
    } else {
        window->Show([&](CView& v) {
            auto* view = dynamic_cast<CColorMapView*>(&v);
            if (!view)
                return false;
            view->SetRange(task.GetRange());
            view->SetTimeString(timeString);
            std::vector<std::unique_ptr<CColorMap>> maps = task.TakeColorMaps();
            const int channels = static_cast<int>(maps.size());
            view->SetData(channels, std::move(maps), task.GetSampleRate(), task.GetKind(),
                          static_cast<float>(s.minAmplitude), static_cast<float>(s.maxAmplitude));
            return true;
        });
    }
}

} // namespace

void CWaveView::AddAnalysisCommands()
{
    auto selectionNotEmpty = [this](CCmdUI* ui) {
        CSection sel;
        ui->Enable(GetSelection(sel).GetLength() > 0);
    };
    AddCommand(kCmdSpectrogram, [this] { OnAnalysis(kAnalysisSpectrogram); });
    AddUpdateUI(kCmdSpectrogram, selectionNotEmpty);
    AddCommand(kCmdWavelet, [this] { OnAnalysis(kAnalysisWavelet); });
    AddUpdateUI(kCmdWavelet, selectionNotEmpty);
    AddCommand(kCmdSpectrum, [this] { OnAnalysis(kAnalysisSpectrum); });
    AddUpdateUI(kCmdSpectrum, [this](CCmdUI* ui) { ui->Enable(GetLength() > 0); });
    AddCommand(kCmdStatistics, [this] { OnStatistics(); });
    AddUpdateUI(kCmdStatistics, selectionNotEmpty);
}

void CWaveView::OnAnalysis(int kind)
{
    CWaveViewDocument* doc = GetViewDocument();
    if (!doc || !doc->GetViewAudio() || doc->IsViewDocumentBusy())
        return;
    const int rate = static_cast<int>(doc->GetViewSampleRate());
    std::unique_ptr<CAnalysisDlg> dlg;
    switch (kind) {
    case kAnalysisSpectrogram: dlg = std::make_unique<CSpectrogramDlg>(rate, this); break;
    case kAnalysisWavelet: dlg = std::make_unique<CWaveletDlg>(rate, this); break;
    default: dlg = std::make_unique<CSpectrumDlg>(rate, this); break;
    }
    if (dlg->DoModal() != IDOK)
        return;
    BenchTraceStart("analysis");
    CSection selection;
    GetSelection(selection);
    CTimeString timeString;
    doc->InitViewTimeString(timeString);
    CDocument* source = GetDocument();
    // The result window is made while the task runs on its worker thread;
    // the task's presenter holds it, so a cancelled task (no presenter call)
    // closes it unseen when the document lets the task go.
    auto window = std::make_shared<std::unique_ptr<CPendingResultWindow>>();
    if (!StartDocumentTask(std::make_unique<CAnalysisTask>(
            doc->GetViewAudio(), selection, kind, [source, timeString, window](CAnalysisTask& task) {
                PresentAnalysis(source, timeString, task, std::move(*window));
            })))
        return;
    if (CSonavelleApp* app = GetSonavelleApp())
        *window = app->PrepareResultWindow(ResultKind(kind), source);
}

void CWaveView::OnStatistics()
{
    CWaveViewDocument* doc = GetViewDocument();
    CSection selection;
    GetSelection(selection);
    if (!doc || !doc->GetViewAudio() || selection.GetLength() <= 0)
        return;
    CStatisticsRows rows;
    CStatisticsTask task(doc->GetViewAudio(), &rows, selection);
    // RunModalTask returns only once the task has stopped.
    if (RunModalTask(task) != IDOK)
        return;
    CStatisticsDlg dlg(&rows, this);
    dlg.DoModal();
}
