#pragma once
// CEffectBase: what every built-in effect of the engine shares, so that an
// effect class only writes its signal processing.
//
// COM side (answered here, the same for every effect):
//  - IAudioTransform: SetFormat accepts 8000..192000 Hz and 1..8 channels
//    (E_INVALIDARG otherwise). Process and Flush take and give interleaved
//    float blocks. An effect with latency (look-ahead, linear-phase
//    oversampling) delays nothing: the first LatencyFrames() frames of a run's
//    output are dropped and Flush runs that many frames of silence through the
//    effect (plus TailFrames() for effects that ring on), so the output of a
//    run lines up with its input sample for sample. The output of a run does
//    not depend on how the input is cut into blocks. NaN and infinities in
//    the input reach the effect as silence (bypass still passes the input
//    as it is), so one bad sample never spoils an effect's state; nothing on
//    the processing path writes to the error streams.
//  - Save/Load/GetSizeMax: a bounded, versioned state of 12 + 4 * n bytes:
//    "SVFX", the effect's 4-byte tag, the layout version (uint16 LE), the
//    parameter count n (uint16 LE), then n float32 LE values in parameter
//    order. Load refuses, with STG_E_READFAULT for a short stream and
//    E_INVALIDARG otherwise, a state that is short, of another effect, of a
//    newer layout, or holds a value outside its parameter's range, and then
//    changes nothing.
//  - IEffectParameters: the parameters of the effect's EffectInfo table by
//    number; values are clamped to the range (whole numbers for choices).
//  - IStaticFilterPreset: the table's presets.
//  - IBypass: the input comes out bit for bit (delayed by nothing: latency
//    is kept aligned); switching during a run crossfades over 10 ms.
//  - ITransformGUIConnect: pages connected are told (Show(SW_SHOW)) when a
//    state was loaded or a preset applied.
//  - SetSection: the frames of the next run, for effects shaped over the
//    section (fades, volume curve, generator).
//
// Threads: SetParameter, SetPreset, Load and SetBypass may come from the UI
// thread while Process runs on a streaming or device thread. Parameters are
// handed over without locks: writers serialise among themselves, Process
// takes a consistent copy at the start of a block when one is there and
// otherwise keeps the values it has. Process and Flush allocate nothing
// but the output block the interface asks them to create, and never block.
//
// Derived classes implement the hooks below. Parameter changes between
// blocks reach OnParamsChanged(false); an effect smooths them (ramps) so
// that they make no clicks. At Reset the values arrive with snap = true and
// are taken at once.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "common/IStaticFilterPreset.h"
#include "common/ITransformGUIConnect.h"
#include "engineeffects/effect_info.h"
#include "engineeffects/registration.h"

namespace sv::fx {

inline constexpr LONG kMinRateHz = 8000;
inline constexpr LONG kMaxRateHz = 192000;
inline constexpr int kMaxChannels = 8;
// Frames handed to ProcessChunk at most at once.
inline constexpr int kChunkFrames = 512;
// Bytes of the state header.
inline constexpr DWORD kStateHeaderBytes = 12;

class CEffectBase : public CComObject<CEffectBase, IAudioTransform, IBypass, IEffectParameters,
                                      IStaticFilterPreset, ITransformGUIConnect> {
public:
    // IAudioTransform
    HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) override;
    HRESULT Flush(SAFEARRAY** remainder) override;
    HRESULT GetPages(CAUUID* pages) override;
    HRESULT Reset() override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override;
    HRESULT Save(IStream* stream) override;
    HRESULT Load(IStream* stream) override;
    HRESULT GetSizeMax(DWORD* bytes) override;
    HRESULT Reserved1(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT Reserved2(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override;
    HRESULT SetSection(LONGLONG start, LONGLONG end) override;
    HRESULT Reserved3(LONG, LONG) override { return E_NOTIMPL; }

    // IBypass
    HRESULT SetBypass(VARIANT_BOOL bypass) override;
    HRESULT GetBypass(VARIANT_BOOL* bypass) override;

    // IEffectParameters
    HRESULT SetParameter(LONG index, float value) override;
    HRESULT GetParameter(LONG index, float* value) override;

    // IStaticFilterPreset
    HRESULT GetPresetCount(LONG* count) override;
    HRESULT GetPresetName(LONG index, WCHAR* name, LONG capacity) override;
    HRESULT SetPreset(LONG index) override;

    // ITransformGUIConnect
    HRESULT Connect(IUnknown* page, IUnknown** transform) override;
    HRESULT Disconnect(IUnknown* page) override;
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override;

    const EffectInfo& Info() const { return info_; }

    // Interfaces one effect answers beyond the shared ones (INoiseProfile,
    // IInterpolator): CComObject asks here, the effect overrides
    // QueryEffectInterface.
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) { return QueryEffectInterface(riid, ppv); }

    // Objects die through Release (CComObject deletes them as CEffectBase).
    ~CEffectBase() override;

protected:
    explicit CEffectBase(const EffectInfo& info);

    // --- hooks -------------------------------------------------------------
    // An extension interface of this effect: AddRef and hand it out, or
    // E_NOINTERFACE (the default).
    virtual HRESULT QueryEffectInterface(REFIID, void** ppv)
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The format changed (UI thread, outside a run): size every buffer for the
    // largest settings so that no later step allocates.
    virtual void OnFormat(int rateHz, int channels) = 0;
    // Parameters() changed. snap: take them at once (start of a run);
    // otherwise ramp towards them from the current values.
    virtual void OnParamsChanged(bool snap) = 0;
    // Clears the signal state (filter memories, envelopes, positions) for a
    // new run. Parameters are already current.
    virtual void OnReset() = 0;
    // Processes `frames` interleaved frames in place; firstFrame counts the
    // run's input frames before this chunk (0 at the start of a run), so
    // effects shaped over the section know where they are.
    virtual void ProcessChunk(float* io, int frames, std::int64_t firstFrame) = 0;
    // Frames the output lags the input; fixed from Reset to the end of a run.
    virtual int LatencyFrames() const { return 0; }
    // Frames of ringing after the input ends that Flush should give back.
    virtual int TailFrames() const { return 0; }

    // --- for the hooks ----------------------------------------------------
    const float* Parameters() const { return active_.data(); }
    float Param(int index) const { return active_[static_cast<std::size_t>(index)]; }
    int RateHz() const { return rate_; }
    int Channels() const { return channels_; }
    // The checks every Process starts with: clears *output and answers in
    // `count` the elements of input, a one-dimensional float array of whole
    // frames of `channels`; E_POINTER or E_INVALIDARG otherwise.
    static HRESULT CheckProcessArrays(SAFEARRAY* input, SAFEARRAY** output, int channels, std::int64_t& count);
    // Frames of the section given by SetSection; -1 when none was given.
    std::int64_t SectionFrames() const { return sectionEnd_ > sectionStart_ ? sectionEnd_ - sectionStart_ : -1; }

private:
    void WriteParams(const float* values); // writers: holds writeMutex_
    bool PullParams(bool force);           // Process: lock-free
    void Prepare();                        // allocation point (SetFormat/Reset)
    void StartRun();
    void RunChunk(const float* in, float* out, int frames);
    // Copies what of a processed chunk of `frames` follows the latency still
    // to drop (skip_, counted down) to dst; the end of what it wrote.
    float* KeepAfterLatency(const float* chunk, int frames, float* dst);
    void NotifyPages();
    bool Ready() const { return prepared_; }

    const EffectInfo& info_;
    const std::size_t count_;
    std::vector<std::atomic<float>> target_;
    std::atomic<std::uint32_t> seq_{0};
    std::mutex writeMutex_;
    std::vector<float> active_;
    std::vector<float> pending_;
    std::uint32_t seenSeq_ = 0xFFFFFFFFu;

    int rate_ = 44100;
    int channels_ = 2;
    bool prepared_ = false;
    int preparedRate_ = 0;
    int preparedChannels_ = 0;
    LONGLONG sectionStart_ = 0;
    LONGLONG sectionEnd_ = 0;

    // Run state.
    std::int64_t runFrames_ = 0; // input frames given to the effect this run
    std::int64_t skip_ = 0;      // output frames still to drop (latency)
    int latency_ = 0;
    std::vector<float> work_;    // kChunkFrames * channels
    std::vector<float> dry_;     // delay line of latency_ frames (bypass)
    std::vector<float> dryOut_;  // kChunkFrames * channels
    std::size_t dryPos_ = 0;
    std::atomic<bool> bypass_{false};
    float bypassMix_ = 0.0f;     // 1 = dry only
    float bypassStep_ = 0.0f;

    std::mutex pagesMutex_;
    std::vector<IUnknown*> pages_; // each holds one reference
};

// Creates the effect of clsid (one of the table's) for riid.
HRESULT CreateEffect(REFCLSID clsid, REFIID riid, void** ppv);

} // namespace sv::fx
