// The wave view's effect commands: each hands the selection and the channel
// mask to the document's effect machinery.
#include "appview/EffectCommands.h"
#include "appview/WaveView.h"
#include "common/EngineEffects.h"

// Pairs command ids with effect class ids. AddEffectCommands registers one handler and one
// enabling rule per row, so a row added here is wired without further code in this function.
const std::vector<CEffectCommand>& BuiltInEffectCommands()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<CEffectCommand> table = {
        {1302, CLSID_AdjustVolume},     {1303, CLSID_VolumeCurve},   {1304, CLSID_Fades},
        {1305, CLSID_ChannelMixer},     {1500, CLSID_DynamicProcessor}, {1501, CLSID_Echo},
        {1502, CLSID_Reverb},           {1503, CLSID_Flanger},       {1504, CLSID_Chorus},
        {1505, CLSID_Harmonizer},       {1506, CLSID_Transpose},     {1507, CLSID_TimeStretch},
        {1601, CLSID_ClickFilter},      {1605, CLSID_Equalizer},     {1607, CLSID_HighFrequencyRebirth},
        {32913, CLSID_StereoEnhancer},  {32952, CLSID_PhonoFilter},  {32958, CLSID_Declipper},
        {32974, CLSID_Limiter},         {33002, CLSID_MultibandCompressor}, {33004, CLSID_Distortion},
        {33079, CLSID_SignalGenerator}, {33080, CLSID_ConvolutionReverb},
    };
    return table;
}

void CWaveView::AddEffectCommands()
{
    // The effect rule: a selection, no task, no playback.
    auto allowed = [this] {
        CSection sel;
        CWaveViewDocument* doc = GetViewDocument();
        // The document is tested first because the later terms dereference it. A selection of
        // length 0, a bare cursor, disables the effects.
        return doc && GetSelection(sel).GetLength() > 0 && !doc->IsViewDocumentBusy() && !IsPlaying();
    };
    auto rule = [allowed](CCmdUI* ui) { ui->Enable(allowed()); };
    for (const CEffectCommand& c : BuiltInEffectCommands()) {
        // Copied out so that the handler stored below holds its own value and not a reference to
        // the loop variable.
        const CLSID clsid = c.clsid;
        AddCommand(c.nID, [this, allowed, clsid] {
            CSection sel;
            // The rule is tested again when the command runs, since a command can be sent without
            // its update handler having disabled it first.
            if (CWaveViewDocument* doc = GetViewDocument(); doc && allowed())
                doc->ApplyViewTransform(clsid, GetSelection(sel), GetChannelMask());
        });
        AddUpdateUI(c.nID, rule);
    }
    AddCommand(EffectCmd::NoiseReduction, [this, allowed] {
        CSection sel;
        if (CWaveViewDocument* doc = GetViewDocument(); doc && allowed())
            doc->ApplyViewNoiseReduction(GetSelection(sel), GetChannelMask());
    });
    AddUpdateUI(EffectCmd::NoiseReduction, rule);
    // One handler serves the whole id range. The id is passed on because it is all that tells the
    // document which plug-in was chosen.
    AddCommandRange(EffectCmd::PlugInFirst, EffectCmd::PlugInLast, [this, allowed](UINT id) {
        CSection sel;
        if (CWaveViewDocument* doc = GetViewDocument(); doc && allowed())
            doc->OnViewPlugInCommand(id, GetSelection(sel), GetChannelMask());
    });
    AddUpdateUIRange(EffectCmd::PlugInFirst, EffectCmd::PlugInLast, rule);
    // Listed in the menus, but with nothing to open yet.
    AddCommand(EffectCmd::Modulator, [] {});
    AddUpdateUI(EffectCmd::Modulator, [](CCmdUI* ui) { ui->Enable(FALSE); });
}
