#pragma once
// A real-time display fed with what is played or recorded (level meters,
// position display, spectrum, phase correlation).
#include "com/unknown.h"
#include "enginedevices/device_guids.h"
#include "win32/safearray.h"
#include "win32/types.h"

struct IAnalyzer : IUnknown {
    static constexpr IID iid = IID_IAnalyzer;

    // One block of interleaved float frames that has just been handed to the
    // output (or read from the input); position is the frame index of its
    // first frame in the played material. The block stays the caller's and is
    // only valid during the call. Called on the device's own thread, never
    // on the user-interface thread: an implementation copies what it needs
    // and returns quickly.
    virtual HRESULT Process(LONGLONG position, SAFEARRAY* block) = 0;
    // Rate and channel count of the blocks that follow.
    virtual HRESULT SetFormat(LONG sampleRate, SHORT channels) = 0;
    // The smallest size in pixels at which the display is readable.
    virtual HRESULT GetPreferredSize(LONG* cx, LONG* cy) = 0;
};
