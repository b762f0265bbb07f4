#pragma once
// The engine's built-in effects: their class ids and the extension
// interfaces that callers reach through QueryInterface on an effect's
// IAudioTransform. The editor's commands, the tools browser, the restoration
// page and the effects module itself all name the classes from here.
#include "com/unknown.h"
#include "win32/safearray.h"
#include "win32/types.h"

// Level, dynamics, tone and channels.
inline constexpr CLSID CLSID_AdjustVolume = MakeGuid("{5A18D1C0-3CA4-4147-A961-F4863A029F4C}");
inline constexpr CLSID CLSID_VolumeCurve = MakeGuid("{7E96A60C-4EE4-4C8F-AE3B-6509A416761C}");
inline constexpr CLSID CLSID_Fades = MakeGuid("{CD1FAA5C-9324-42A9-B0F9-5D8B7FB39228}");
inline constexpr CLSID CLSID_ChannelMixer = MakeGuid("{44517846-2348-4AC1-80ED-011CD335EA7B}");
inline constexpr CLSID CLSID_DynamicProcessor = MakeGuid("{AC614E5C-0E56-405A-AC4B-8B4B56752F7C}");
inline constexpr CLSID CLSID_Limiter = MakeGuid("{33EF5A88-453A-4341-939C-742D814C5D37}");
inline constexpr CLSID CLSID_MultibandCompressor = MakeGuid("{F95A3A98-E09F-4A84-8072-5639E8F8F404}");
inline constexpr CLSID CLSID_Distortion = MakeGuid("{B57736AA-DC93-432B-B252-10E6DABE0856}");
inline constexpr CLSID CLSID_Equalizer = MakeGuid("{0B6D01D2-A69A-4E12-A41A-17ED7BBC231E}");
inline constexpr CLSID CLSID_StereoEnhancer = MakeGuid("{8B0CB207-991A-44C7-AFC9-E550FA1C5FC5}");
inline constexpr CLSID CLSID_PhonoFilter = MakeGuid("{15EF5F8A-9BAD-4506-A55B-EFBA5AD94A03}");
inline constexpr CLSID CLSID_SignalGenerator = MakeGuid("{74343A4E-CE08-4D2C-B344-469A69E2F13D}");

// Time, pitch and space.
inline constexpr CLSID CLSID_TimeStretch = MakeGuid("{8E86F80E-AFC3-4A15-8800-DC063CA31780}");
inline constexpr CLSID CLSID_Transpose = MakeGuid("{5939E9C9-3F37-4488-8D90-654B71C2F975}");
inline constexpr CLSID CLSID_Harmonizer = MakeGuid("{74D8AC91-AF82-473A-8684-838440EA372F}");
inline constexpr CLSID CLSID_Echo = MakeGuid("{04CAA907-897F-4C75-846C-32F55F70021E}");
inline constexpr CLSID CLSID_Reverb = MakeGuid("{3197D149-7DFB-4AF4-BE6B-439F90F7B9B9}");
inline constexpr CLSID CLSID_ConvolutionReverb = MakeGuid("{6F62BB05-FA99-409A-BEF8-77D0753825CE}");
inline constexpr CLSID CLSID_Chorus = MakeGuid("{C921E120-A610-4D96-B893-CAAB90FA4D8D}");
inline constexpr CLSID CLSID_Flanger = MakeGuid("{A25B59F1-8417-44E9-8B23-A924494FAAE9}");

// Restoration.
inline constexpr CLSID CLSID_NoiseReduction = MakeGuid("{669B4730-DA6C-414C-B11B-36CCD993FD50}");
inline constexpr CLSID CLSID_ClickFilter = MakeGuid("{C58D6CBF-B7A2-40DD-9E9A-E14B420C9E94}");
inline constexpr CLSID CLSID_Declipper = MakeGuid("{BA9D47F1-EDBC-41CE-90B4-356653E67C79}");
inline constexpr CLSID CLSID_HighFrequencyRebirth = MakeGuid("{C96ECAFF-665B-4231-B4EC-D6F9939BD1E0}");

// Passes the input through unchanged while on; the effect keeps its state
// (filter memories, settings) so switching back needs no new run.
struct IBypass : IUnknown {
    static constexpr IID iid = MakeGuid("{3CFB4EDF-23E9-4012-BB9A-B1FCF1075FF2}");

    virtual HRESULT SetBypass(VARIANT_BOOL bypass) = 0;
    virtual HRESULT GetBypass(VARIANT_BOOL* bypass) = 0;

protected:
    ~IBypass() = default;
};
inline constexpr IID IID_IBypass = IBypass::iid;

// Numbered parameters for callers that drive an effect without its pages
// (the restoration page). Each effect documents its numbers and ranges; a
// number it does not know answers E_INVALIDARG, a value outside the range is
// clamped.
struct IEffectParameters : IUnknown {
    static constexpr IID iid = MakeGuid("{A760D9E9-7447-4B61-8827-8C43D543BB2C}");

    virtual HRESULT SetParameter(LONG index, float value) = 0;
    virtual HRESULT GetParameter(LONG index, float* value) = 0;

protected:
    ~IEffectParameters() = default;
};
inline constexpr IID IID_IEffectParameters = IEffectParameters::iid;

// Number of values in a noise profile: the magnitude bins of a 2048-point
// real FFT (0 .. 1024).
inline constexpr LONG kNoiseProfileBins = 1025;

// Hands the noise reduction a measured noise profile: a block of
// kNoiseProfileBins floats, one level per bin. The effect copies it; the
// caller keeps ownership of the block. A block of any other size answers
// E_INVALIDARG and leaves the effect as it was.
struct INoiseProfile : IUnknown {
    static constexpr IID iid = MakeGuid("{8D965A33-E03C-4609-898E-653045354470}");

    virtual HRESULT SetNoiseProfile(SAFEARRAY* profile) = 0;

protected:
    ~INoiseProfile() = default;
};
inline constexpr IID IID_INoiseProfile = INoiseProfile::iid;

// The click filter's repair on demand: rebuilds frames [start, end) of the
// channels in channelMask (bit i = channel i) of an interleaved block (the
// channel count is the one given to IAudioTransform::SetFormat) from the
// frames around them. The block keeps its length; frames outside the range
// and channels outside the mask are not touched. A range that is empty or
// leaves the block answers E_INVALIDARG.
struct IInterpolator : IUnknown {
    static constexpr IID iid = MakeGuid("{4E0B7C52-9D1A-4F63-8B27-61C3A5D0E9F4}");

    virtual HRESULT Interpolate(SAFEARRAY* block, LONG start, LONG end, DWORD channelMask) = 0;

protected:
    ~IInterpolator() = default;
};
inline constexpr IID IID_IInterpolator = IInterpolator::iid;

// How the output of the next runs is used: played as it is made (a preview,
// which must keep up with the playback device) or kept (an apply, the
// default). An effect with a cheaper way of working that keeps up where its
// best one may not (time stretch and transpose: the stretcher's faster
// engine) takes it for the runs that start (Reset) while preview is on; a
// run already going keeps its way. The preview graph switches it on while it
// runs and off when it stops, so whatever applies the effect afterwards gets
// its best way. Effects without a second way do not answer this interface.
struct IPreviewMode : IUnknown {
    static constexpr IID iid = MakeGuid("{E47E0AE4-C24B-4B36-BD2A-29A81703B615}");

    virtual HRESULT SetPreview(VARIANT_BOOL preview) = 0;
    virtual HRESULT GetPreview(VARIANT_BOOL* preview) = 0;

protected:
    ~IPreviewMode() = default;
};
inline constexpr IID IID_IPreviewMode = IPreviewMode::iid;
