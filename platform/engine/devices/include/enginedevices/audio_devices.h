#pragma once
// Playback and recording devices and the drivers that list them.
//
// A driver is one COM class; its objects answer IAudioDriver (the devices it
// offers, by index; for the default drivers the system's default device is
// index 0) and IAudioOutputDevice or IAudioInputDevice (one device,
// chosen with SelectDevice). The classes are listed by CLSID under
// HKEY_LOCAL_MACHINE\<product key>\Audio Output Drivers and
// \Audio Input Drivers (REG_SZ values, data "{CLSID}", names unused).
//
// Positions are 64-bit frame indices; blocks are float sample blocks
// (one-dimensional SAFEARRAY of VT_R4, lower bound 0, channels interleaved).
#include "com/unknown.h"
#include "engine/audio_stream.h"
#include "enginedevices/analyzer.h"
#include "enginedevices/device_guids.h"
#include "win32/bstr.h"
#include "win32/types.h"

// The devices one driver offers. Indexes count from 0 and are what
// SelectDevice takes and what the device settings store as "DeviceIndex".
struct IAudioDriver : IUnknown {
    static constexpr IID iid = IID_IAudioDriver;
    virtual HRESULT GetDeviceCount(LONG* count) = 0;
    // A display name allocated for the caller (SysFreeString). E_INVALIDARG
    // for an index outside 0 .. count - 1.
    virtual HRESULT GetDeviceName(LONG index, BSTR* name) = 0;
};

// A driver's own settings dialog. The sound-card devices have none; the
// virtual inputs answer it when the program installed their dialog
// (EngineDevicesSetVirtualInputDialog).
struct IDeviceSettings : IUnknown {
    static constexpr IID iid = IID_IDeviceSettings;
    virtual HRESULT ShowSettings(BSTR registryRoot, void* ownerWindow) = 0;
};

// The gain of everything a playback device plays.
struct IOutputVolume : IUnknown {
    static constexpr IID iid = IID_IOutputVolume;
    // Linear gain, 1.0 = unchanged, 0 = silent; negative values are taken as 0.
    // Applied on the playing thread from the next block on; the analyzers
    // see the signal after the gain.
    virtual HRESULT SetVolume(float gain) = 0;
    virtual HRESULT GetVolume(float* gain) = 0;
};

// A short sink queue for a preview, which must follow a settings change
// quickly: while set it replaces SetLatency's value for what is written to
// the device (and for the output opened for it). 0 clears it, and
// SetLatency's value, which normal playback keeps, holds again. Clamped to
// 10 .. 2000 like SetLatency.
struct IPreviewLatency : IUnknown {
    static constexpr IID iid = MakeGuid("{9B7E2C41-5D08-4F3A-A6C2-E18F04B97D35}");
    virtual HRESULT SetPreviewLatency(LONG milliseconds) = 0;
    // The queue's depth in force now, in milliseconds.
    virtual HRESULT GetLatency(LONG* milliseconds) = 0;
};

// A device that hears its input itself (hardware monitoring). None of this
// module's devices do; the capture code then monitors through a playback
// device.
struct IInputMonitoring : IUnknown {
    static constexpr IID iid = IID_IInputMonitoring;
    virtual HRESULT SetMonitoring(VARIANT_BOOL on) = 0;
};

// A playback device. Also answers IAudioSink, IOutputVolume and IAudioDriver.
//
// It plays in one of two ways, one at a time:
//  - as a sink: Begin starts a session, Write queues blocks and waits while
//    more than the latency is queued (so the writer is paced by the device),
//    End lets the queue play out. Nothing is played twice or dropped, except
//    by Stop. Write answers E_UNEXPECTED outside a session (before Begin,
//    after End, or once Stop or Play replaced it) and E_ABORT when the
//    session is stopped while it waits for room.
//  - from a source: Play reads a range of an IAudioSource (an IAudioData,
//    a temporary storage...) on the device's thread, once or looped.
// Starting either replaces what was playing.
//
// Position: while playing a source, the source frame being handed to the
// output. As a sink, the start position (SetPosition) plus the frames played
// since Begin; SetPosition moves that start without touching the count, so
// a caller can fold a looping position back by a section length. On a sound
// card the frames counted are those handed to the card, which sounds them
// its buffer's latency later.
//
// The device plays on a thread of its own. Without a sound card, or when the
// chosen device is missing or busy, it plays to a null output that consumes
// the audio in real time, reports positions the same way and feeds the
// analyzers; GetStatusText then says why.
struct IAudioOutputDevice : IUnknown {
    static constexpr IID iid = IID_IAudioOutputDevice;

    // The product key (e.g. "Software\Veltrane\Sonavelle Tavrin 5") under
    // which the device keeps settings of its own.
    virtual HRESULT SetRegistryRoot(BSTR root) = 0;
    // Chooses the driver's device by index. S_OK for a device of this driver;
    // S_FALSE when there is no such device: the null output is used instead.
    // Takes effect with the next session.
    virtual HRESULT SelectDevice(LONG index) = 0;
    // VARIANT_TRUE while a source plays (paused included), while sink frames
    // wait to be played or an ended session plays out, and for half a second
    // after the last Write of an open session: a writer that stops without
    // End (an aborted job) does not keep the device busy for good.
    virtual HRESULT IsBusy(VARIANT_BOOL* busy) = 0;
    // Rate and channel count of what follows (bits are the caller's
    // resolution; the device plays floats). E_INVALIDARG for a rate outside
    // 1 .. 768000 or channels outside 1 .. 8.
    virtual HRESULT SetFormat(LONG sampleRate, SHORT channels, SHORT bitsPerSample) = 0;
    // See "Position" above. While a source plays, seeks it (clamped into the
    // range).
    virtual HRESULT SetPosition(LONGLONG position) = 0;
    virtual HRESULT GetPosition(LONGLONG* position) = 0;
    // The position from which the frames of this session are counted (the
    // range start while a source plays).
    virtual HRESULT GetStartPosition(LONGLONG* position) = 0;
    // Frames the sink queue may hold ahead of the output, in milliseconds
    // (default 200; clamped to 10 .. 2000).
    virtual HRESULT SetLatency(LONG milliseconds) = 0;
    // Feeds an analyzer with everything played from now on (a reference is
    // held until RemoveAnalyzer or the device's end). Adding one twice adds
    // it once. The analyzer gets SetFormat before its first block of a new
    // format.
    virtual HRESULT AddAnalyzer(IAnalyzer* analyzer) = 0;
    virtual HRESULT RemoveAnalyzer(IAnalyzer* analyzer) = 0;

    // Plays frames [start, end) of source (clamped to its length), again from
    // start at the end when loop is non-zero. The source's format becomes the
    // device's for this play. E_INVALIDARG for a source without IAudioSource,
    // a format outside the limits of SetFormat or an empty range; the error
    // of GetFormat or GetLength. A source that then cannot be read ends the
    // play (not busy any more) and GetStatusText says so.
    virtual HRESULT Play(IUnknown* source, LONGLONG start, LONGLONG end, LONG loop) = 0;
    // Holds the source where it is (still busy); Play or Stop follow. Returns
    // once the position holds still, so it must not be called from an
    // analyzer's Process.
    virtual HRESULT Pause() = 0;
    // Ends what plays now (source or sink session; queued frames are
    // dropped and a blocked Write returns E_ABORT). The position stays.
    virtual HRESULT Stop() = 0;
    // VARIANT_TRUE while a source plays and is not paused.
    virtual HRESULT IsPlaying(VARIANT_BOOL* playing) = 0;
    // Waits up to `milliseconds` until the device is no longer busy (IsBusy):
    // VARIANT_TRUE in *idle when it is.
    virtual HRESULT WaitUntilIdle(DWORD milliseconds, VARIANT_BOOL* idle) = 0;
    // The name of the device in use and, after a fallback, why (allocated for
    // the caller).
    virtual HRESULT GetStatusText(BSTR* text) = 0;
};

// A recording device. Also answers IAudioSource and IAudioDriver.
//
// OpenReader opens the device and starts capturing; Read waits until the
// block's frames have been captured and fills it (as a sound card delivers
// them: in real time); a device that fails answers E_FAIL and leaves
// silence in the block. CloseReader stops. One reader at a time: a second
// OpenReader answers E_ACCESSDENIED. Seek is not possible (E_NOTIMPL);
// GetLength gives the frames captured since OpenReader.
//
// The virtual input driver offers three devices: 0 a sine test tone,
// 1 an audio file played in a loop, 2 silence. Their settings are values of
// HKEY_CURRENT_USER\<registry root>\Devices\Virtual Input:
// "ToneFrequency" (REG_DWORD, Hz, default 1000), "File" (REG_SZ, the path of
// a file libsndfile reads; resampled to the device's rate, channels
// mapped). The default input driver lists the sound card's inputs, or
// these three devices when the machine has none.
struct IAudioInputDevice : IUnknown {
    static constexpr IID iid = IID_IAudioInputDevice;

    virtual HRESULT SetRegistryRoot(BSTR root) = 0;
    // Chooses the driver's device by index: S_OK, or E_INVALIDARG when the
    // driver has no such device (nothing changes).
    virtual HRESULT SelectDevice(LONG index) = 0;
    // Rate and channel count to capture (bits are the caller's resolution;
    // blocks are floats). E_INVALIDARG for a rate outside 1 .. 768000 or
    // channels outside 1 .. 8. Takes effect with the next OpenReader.
    virtual HRESULT SetFormat(LONG sampleRate, SHORT channels, SHORT bitsPerSample) = 0;
    // The device in use and the reason of the last failure, if any.
    virtual HRESULT GetStatusText(BSTR* text) = 0;
};
