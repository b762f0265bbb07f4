#pragma once
// Morvane's own link between a VST transform and its two pages. A page holds
// the plug-in's effect record and calls it directly (faders, value texts,
// editor idle); loading again (LoadVST, or Load of a saved state) closes that
// plug-in and frees its library. So a page advises the transform of itself,
// is told before the plug-in goes, lets go of the record then (closing the
// plug-in's editor while the plug-in still lives), and picks up the new
// record after the load.
//
// Both interfaces stay inside this module: the pages and the transform are
// built together, and nothing outside Morvane relies on them.
#include "com/unknown.h"
#include "vst2/effect.h"
#include "win32/types.h"

// Implemented by a page.
struct IVSTPlugInSink : IUnknown {
    static constexpr IID iid = MakeGuid("{D11BCDA2-3769-4CD4-868D-977CED591F59}");

    // The plug-in is about to be closed and its library freed: every use of
    // its record ends now (its editor is closed, timers stop). Called on the
    // thread that loads, with the plug-in still alive.
    virtual HRESULT PlugInClosing() = 0;
    // A load ended: effect is the new plug-in's record, or null when the
    // load failed and the transform has no plug-in.
    virtual HRESULT PlugInLoaded(vst2::EffectRecord* effect) = 0;
};

// Implemented by the transform.
struct IVSTPlugInEvents : IUnknown {
    static constexpr IID iid = MakeGuid("{1B3C166E-3EF0-4AEA-93E2-94DDF697E28F}");

    // Adds a sink once. The transform holds no reference: the page holds the
    // transform and unadvises before it lets go of it (SetObjects(0) or its
    // destruction), so a sink never outlives its place in the list.
    virtual HRESULT AdviseSink(IVSTPlugInSink* sink) = 0;
    // Removes a sink; one not listed is ignored. S_OK.
    virtual HRESULT UnadviseSink(IVSTPlugInSink* sink) = 0;
};
