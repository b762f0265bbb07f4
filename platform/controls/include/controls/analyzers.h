#pragma once
// The analyzer displays: level meters with peak hold, the playback position,
// an FFT spectrum and a phase-correlation meter. Each answers IAnalyzer
// (enginedevices/analyzer.h) and IAnalyzerReadout: Process copies what it
// needs on the device's thread and the window redraws on the user-interface
// thread.
#include "com/unknown.h"
#include "controls/control_ids.h"
#include "enginedevices/analyzer.h"
#include "win32/types.h"

struct ITimeDisplayCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{1987B9E8-7878-4B81-A93A-95BF2FDBB811}");
    virtual HRESULT SetTextColor(OLE_COLOR colour) = 0;
    // Time format of the display (TimeFormat of controls/scales.h).
    virtual HRESULT SetTimeFormat(LONG format) = 0;

protected:
    ~ITimeDisplayCtrl() = default;
};

// What an analyzer shows now, for tests and for hosts that print it. All
// values are those of the blocks processed so far; safe on any thread.
struct IAnalyzerReadout : IUnknown {
    static constexpr IID iid = MakeGuid("{4D7E2B19-A05C-4F86-9B3D-1C8E6F2A7D50}");
    // Level meter: the level of a channel in dB full scale (RMS when
    // kind is 1, peak when 0, held peak when 2). Spectrum: kind 0 gives the
    // frequency in Hz of the strongest bin, kind 1 its level in dB. Phase
    // meter: kind 0 gives the correlation -1 .. +1. Time display: kind 0
    // gives the position in frames.
    virtual HRESULT GetReading(LONG channel, LONG kind, double* value) = 0;
    // The text the display shows (time display); a copy for the caller.
    virtual HRESULT GetText(BSTR* text) = 0;

protected:
    ~IAnalyzerReadout() = default;
};
