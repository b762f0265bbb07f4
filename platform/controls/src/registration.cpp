/*
 * Registers a class factory for each control, so that the controls can be created by their CLSID.
 * The table pairs every CLSID with its factory, and a new control needs its header and an entry
 * here.
 */
#include "controls/controls.h"

#include "com/class_factory.h"
#include "fft_analyzer.h"
#include "meters.h"
#include "news_feed_ctrl.h"
#include "simple_controls.h"
#include "time_ruler_ctrl.h"
#include "value_axis_ctrl.h"
#include "wave_display_ctrl.h"

HRESULT ControlsRegisterClasses()
{
    // A static initialiser runs once, even if several threads call at the same time. Later calls
    // return the stored result, so a failure is not tried again.
    static HRESULT result = [] {
        using namespace sv::controls;
        struct Entry {
            CLSID clsid;
            CComPtr<IClassFactory> factory;
        };
        const Entry entries[] = {
            {CLSID_WaveDisplayCtrl, CComClassFactory<CWaveDisplayCtrl>::Create()},
            {CLSID_TimeRulerCtrl, CComClassFactory<CTimeRulerCtrl>::Create()},
            {CLSID_ValueAxisCtrl, CComClassFactory<CValueAxisCtrl>::Create()},
            {CLSID_FaderCtrl, CComClassFactory<CFaderCtrl>::Create()},
            {CLSID_SkinButtonCtrl, CComClassFactory<CSkinButtonCtrl>::Create()},
            {CLSID_OptionButtonCtrl, CComClassFactory<COptionButtonCtrl>::Create()},
            {CLSID_ToggleButtonCtrl, CComClassFactory<CToggleButtonCtrl>::Create()},
            {CLSID_PanelCtrl, CComClassFactory<CPanelCtrl>::Create()},
            {CLSID_WizardStepsCtrl, CComClassFactory<CWizardStepsCtrl>::Create()},
            {CLSID_NewsFeedCtrl, CComClassFactory<CNewsFeedCtrl>::Create()},
            {CLSID_LevelMeterCtrl, CComClassFactory<CLevelMeterCtrl>::Create()},
            {CLSID_TimeDisplayCtrl, CComClassFactory<CTimeDisplayCtrl>::Create()},
            {CLSID_FFTAnalyzerCtrl, CComClassFactory<CFFTAnalyzerCtrl>::Create()},
            {CLSID_PhaseCorrelationCtrl, CComClassFactory<CPhaseCorrelationCtrl>::Create()},
        };
        // All factories exist before the first is registered. The first failure ends the loop, and
        // classes registered before it stay registered.
        for (const Entry& e : entries) {
            HRESULT hr = CoRegisterClassFactory(e.clsid, e.factory);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }();
    return result;
}
