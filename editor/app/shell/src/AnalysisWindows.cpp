// The result windows of the analyses: a new document of the colour-map or
// spectrum template titled like the source, its view given the result.
#include "appcore/Section.h"
#include "appcore/TimeString.h"
#include "appshell/SonavelleApp.h"
#include "effectsanalysis/AnalysisViews.h"
#include "framework/frames.h"

namespace {

// A document of `tmpl` with its frame; its view of class View, or null
// (nothing left behind).
template <class View>
View* NewAnalysisWindow(CDocTemplate* tmpl, CDocument* source, CMDIChildWnd*& frame, CDocument*& doc)
{
    // Both out values are cleared first; doc is filled only together with a non-null return, so
    // callers test the returned view before using either.
    frame = nullptr;
    doc = nullptr;
    if (!tmpl)
        return nullptr;
    auto* analysis = new CAnalysisDocument;
    tmpl->AddDocument(analysis);
    frame = tmpl->CreateNewFrame(analysis);
    if (!frame) {
        // No frame holds the document yet, so it is deleted directly; further down the frame
        // exists and its window is destroyed instead.
        delete analysis;
        return nullptr;
    }
    analysis->SetTitle(source ? source->GetTitle() : wxString());
    // The first view that casts to View wins. A template whose frame holds no such view counts as
    // a failure.
    for (CView* v : analysis->GetViews())
        if (auto* view = dynamic_cast<View*>(v)) {
            doc = analysis;
            return view;
        }
    frame->DestroyWindow();
    return nullptr;
}

} // namespace

bool CSonavelleApp::ShowColorMap(CDocument* pSource, const CSection& range, std::vector<std::unique_ptr<CColorMap>> maps,
                                 int kind, float minAmplitude, float maxAmplitude, int sampleRate,
                                 const CTimeString* timeString)
{
    CMDIChildWnd* frame = nullptr;
    CDocument* doc = nullptr;
    auto* view = NewAnalysisWindow<CColorMapView>(m_pColorMapTemplate, pSource, frame, doc);
    if (!view)
        return false;
    view->SetRange(range);
    if (timeString)
        view->SetTimeString(*timeString);
    // Counted before the call because the order in which arguments are evaluated is not fixed:
    // with two maps, maps.size() written beside std::move(maps) could already read 0.
    const int channels = static_cast<int>(maps.size());
    view->SetData(channels, std::move(maps), sampleRate, kind, minAmplitude, maxAmplitude);
    // Comes last, so the view already holds its range, time format and maps when the frame's
    // initial update reaches it.
    m_pColorMapTemplate->InitialUpdateFrame(frame, doc, TRUE);
    return true;
}

bool CSonavelleApp::ShowSpectrum(CDocument* pSource, const float* spectrum, int channels, int bins, int minFrequency,
                                 int maxFrequency, int minAmplitude, int maxAmplitude, bool logarithmic,
                                 const CSection& range, int sampleRate)
{
    CMDIChildWnd* frame = nullptr;
    CDocument* doc = nullptr;
    auto* view = NewAnalysisWindow<CSpectrumView>(m_pSpectrumTemplate, pSource, frame, doc);
    if (!view)
        return false;
    // SetData takes the amplitude limits before the frequency limits, the reverse of this method's
    // own parameters. All four are floats by then, so the compiler would not notice a swap.
    view->SetData(channels, spectrum, range, sampleRate, bins, static_cast<float>(minAmplitude),
                  static_cast<float>(maxAmplitude), static_cast<float>(minFrequency), static_cast<float>(maxFrequency),
                  logarithmic);
    m_pSpectrumTemplate->InitialUpdateFrame(frame, doc, TRUE);
    return true;
}
