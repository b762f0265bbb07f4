#pragma once
// CVSTTransform: one VST 2 effect plug-in (a shared library) as an effect of
// the suite. The editor creates it by CLSID, calls LoadVST with the plug-in's
// path and then runs it like any other IAudioTransform.
//
// Processing: the plug-in is always called with blocks of exactly 2048
// frames. Process queues what it is given and returns the whole blocks it
// could run; Flush runs the remainder padded with silence and returns only
// the remainder's frames, so every frame of a run goes through the plug-in.
//
// Channels: the plug-in gets max(its inputs, its outputs, the document's
// channels) buffers. Document channel c feeds input c; further inputs get a
// copy of channel 0. A plug-in with one output feeds the first two document
// channels; document channels beyond the plug-in's outputs come back silent.
//
// Lifetime: the plug-in is opened once per load, right after it loaded (so
// settings applied before the first SetFormat reach it), and closed when
// another is loaded or the object dies. Pages that hold the plug-in's record
// are told before it goes and after a new one came (IVSTPlugInEvents).
//
// Threads: SetFormat, Reset, Process and Flush may come from different
// threads (a graph's streaming thread, say); they exclude one another.
// Everything else runs on the thread that owns the object.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "common/AudioQueue.h"
#include "common/IAudioTransform.h"
#include "common/ITransformGUIConnect.h"
#include "common/IVSTTransform.h"
#include "vst2/effect.h"
#include "vsthost/PlugInLibrary.h"
#include "vsthost/VSTPlugInEvents.h"

inline constexpr CLSID CLSID_VSTEditorProp = MakeGuid("{CD3B76E4-10D3-462F-8A6A-A67D4FCF505B}");
inline constexpr CLSID CLSID_VSTParamProp = MakeGuid("{CC63AC58-DAFA-4480-BAE8-9FCF594ACFAA}");

class CVSTTransform final
    : public CComObject<CVSTTransform, IAudioTransform, IVSTTransform, ITransformGUIConnect, IVSTPlugInEvents> {
public:
    static constexpr std::int32_t kBlockFrames = 2048;
    // Most channels or plug-in pins the transform works with.
    static constexpr int kMaxBuffers = 256;
    // Bytes of the plug-in path field of the saved state.
    static constexpr std::size_t kStatePathBytes = 260;

    CVSTTransform();
    ~CVSTTransform() override;

    // IAudioTransform
    HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) override;
    HRESULT Flush(SAFEARRAY** remainder) override;
    HRESULT GetPages(CAUUID* pages) override;
    HRESULT Reset() override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override;
    HRESULT Save(IStream* stream) override;
    HRESULT Load(IStream* stream) override;
    HRESULT GetSizeMax(DWORD* bytes) override;
    HRESULT Reserved1(LONG_PTR value) override;
    HRESULT Reserved2(LONG_PTR value) override;
    HRESULT GetName(BSTR* name) override;
    HRESULT SetSection(LONGLONG start, LONGLONG end) override;
    HRESULT Reserved3(LONG first, LONG second) override;

    // IVSTTransform
    HRESULT LoadVST(BSTR filePath) override;
    HRESULT GetVSTEffect(IUnknown** effect) override;
    HRESULT GetProgramCount(LONG* count) override;
    HRESULT GetProgramName(LONG programIndex, BSTR* programName) override;
    HRESULT RenameProgram(BSTR newProgramName) override;
    HRESULT SaveProgram(BSTR savePath) override;
    HRESULT LoadProgram(BSTR loadPath) override;
    HRESULT SaveBank(BSTR savePath) override;
    HRESULT LoadBank(BSTR loadPath) override;
    HRESULT SetProgram(LONG program) override;
    HRESULT GetPlugID(LONG* plugId) override;

    // ITransformGUIConnect
    HRESULT Connect(IUnknown* page, IUnknown** transform) override;
    HRESULT Disconnect(IUnknown* page) override;
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override;

    // IVSTPlugInEvents (the pages of this module)
    HRESULT AdviseSink(IVSTPlugInSink* sink) override;
    HRESULT UnadviseSink(IVSTPlugInSink* sink) override;

    // What the host callback answers for this transform's plug-in.
    std::intptr_t AnswerHost(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr);

    // The message of the last failure of a load (for logs and dialogs);
    // empty after a success.
    const std::string& GetLastError() const { return m_lastError; }

private:
    bool IsLoaded() const { return m_bLoaded; }
    // Loads the plug-in at path (UTF-8); false, without a plug-in, on failure.
    // Advised pages are told before the old plug-in goes and after the load.
    bool LoadPlugIn(const std::string& path);
    // The load itself, under the run lock.
    bool OpenPlugIn(const std::string& path);
    void TellSinks(const std::function<void(IVSTPlugInSink*)>& tell);
    // Suspends and closes the plug-in and frees its library.
    void Unload();
    std::intptr_t Dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f) const;
    float GetParameter(std::int32_t index) const;
    void SetParameter(std::int32_t index, float value) const;
    bool HasChunks() const;
    // Runs one block of kBlockFrames interleaved frames from `in` into `out`.
    void RunBlock(const float* in, float* out);
    // Tells every connected page to refresh.
    void NotifyPages();

    // Program names and files (state, ".fxp", ".fxb").
    std::string CurrentProgramName() const;
    std::string ProgramNameAt(std::int32_t program) const;
    HRESULT WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

    // Held by SetFormat, Reset, Process and Flush: a run's calls may come
    // from a streaming thread while another thread resets or flushes.
    std::recursive_mutex m_runLock;
    CAudioQueue m_queue{2048, 2048};
    std::vector<CComPtr<IUnknown>> m_notify; // connected pages (their IPropertyPage)
    std::vector<IVSTPlugInSink*> m_sinks;    // advised pages, not counted
    std::unique_ptr<CPlugInLibrary> m_library;
    vst2::EffectRecord* m_pEffect = nullptr;
    bool m_bLoaded = false;
    bool m_bResumed = false; // resume sent and not yet suspended
    std::int16_t m_nInputs = 0;
    std::int16_t m_nOutputs = 0;
    std::int16_t m_nBuffers = 0;
    std::int16_t m_nChannels = 0;
    std::int32_t m_nSampleRate = 44100;
    std::string m_path;
    std::string m_lastError;
    // Work buffers of the plug-in call: m_nBuffers inputs and outputs.
    std::vector<float> m_inputs, m_outputs;
    std::vector<float*> m_inputPtrs, m_outputPtrs;
};
