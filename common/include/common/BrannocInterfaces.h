#pragma once
// The filters of the graph-filter server and the interfaces their users
// drive them through. Positions are 64-bit frame indices.
#include "com/unknown.h"
#include "win32/bstr.h"
#include "win32/safearray.h"
#include "win32/types.h"

inline constexpr CLSID CLSID_KestruneSourceFilter = MakeGuid("{E48584B0-01E2-47DB-AACE-881F7F5A3DED}");
inline constexpr CLSID CLSID_KestruneRenderFilter = MakeGuid("{E6E93C16-1D1E-49C2-804C-67A7F86A7215}");
inline constexpr CLSID CLSID_FileRenderFilter = MakeGuid("{B44AA09C-2837-4DC1-8251-0CF000B9F055}");
inline constexpr CLSID CLSID_TransformWrapper = MakeGuid("{43BEC79C-4725-43ED-AD8A-09B1969833E3}");
inline constexpr CLSID CLSID_QueuedSourceFilter = MakeGuid("{7CF6D21F-4816-483C-A6CE-EC0820D56559}");
inline constexpr CLSID CLSID_QueuedRenderFilter = MakeGuid("{A72ECD7B-A6CF-491E-9220-16D4FF8F7069}");

// Reads a section of an engine stream into the graph, once or in a loop.
struct IKestruneSource : IUnknown {
    static constexpr IID iid = MakeGuid("{D60762F0-D3FF-4B24-8ED8-A35DC4D0CE82}");
    // The engine stream (its IAudioSource); a reference is kept.
    virtual HRESULT SetSource(IUnknown* source) = 0;
    // 0: the stream ends at the range end; nonzero: it starts over at the start.
    virtual HRESULT SetLoop(short loop) = 0;
    // The section [start, end) in frames; the position does not move.
    virtual HRESULT SetRange(LONGLONG start, LONGLONG end) = 0;
    // The next frame to deliver (-1 before streaming when never set).
    virtual HRESULT GetPosition(LONGLONG* position) = 0;
    // Folded into the range: start + ((position - start) rem (end - start)),
    // the remainder taking the dividend's sign; start for an empty range.
    // A position inside the range moves the reader there (also while the
    // graph runs).
    virtual HRESULT SetPosition(LONGLONG position) = 0;
};

// The engine source filter's block length: short blocks let a preview
// follow a settings change quickly, long ones cost processing less per
// second of audio. Takes effect when the output pin connects.
struct IKestruneSourceBlocks : IUnknown {
    static constexpr IID iid = MakeGuid("{3F0C9E52-8A41-4D67-B2E5-6C19D4A7F083}");
    // Frames per block; 0 (the default) is a twentieth of a second.
    // Values are limited to 32 .. 1048576.
    virtual HRESULT SetBlockFrames(LONG frames) = 0;
};

// Writes what the graph produced to an engine sink, putting back the
// unprocessed audio in the channels outside the mask.
struct IKestruneRenderer : IUnknown {
    static constexpr IID iid = MakeGuid("{6EAF70B1-00F4-4278-8317-5DFBDD08337B}");
    virtual HRESULT SetSink(IUnknown* sink) = 0;
    // The unprocessed audio (IAudioSource), its range and whether the
    // unprocessed position wraps inside the range (preview); mask back to -1.
    virtual HRESULT Init(IUnknown* unprocessed, LONGLONG start, LONGLONG end, int wrap) = 0;
    // Bit n set: channel n keeps the processed signal.
    virtual HRESULT SetChannelMask(int mask) = 0;
    virtual HRESULT GetBitsPerSample(short* bits) = 0;
    virtual HRESULT GetAvgBytesPerSec(LONG* bytes) = 0;
    virtual HRESULT GetSampleRate(LONG* rate) = 0;
    virtual HRESULT GetChannels(short* channels) = 0;
};

struct IAudioTransform;
// Hands the wrapper filter the effect it runs.
struct IAudioTransformWrapper : IUnknown {
    static constexpr IID iid = MakeGuid("{D3B258B5-AB6D-43D3-A57B-54661439F67D}");
    virtual HRESULT SetTransform(IAudioTransform* transform) = 0;
};

// More effects for the same wrapper: each runs on what the one before gave,
// on the same thread and the same float blocks, so a chain of effects costs
// one conversion into floats and one out of them instead of one pair per
// effect. Pages, presets and persistence stay those of SetTransform's effect.
struct IAudioTransformWrapperChain : IUnknown {
    static constexpr IID iid = MakeGuid("{7E5A0C3D-91B4-4F28-8D6E-2B47C9A1F5E0}");
    // Appends an effect after the ones held (a reference is kept). Only
    // while the wrapper is not streaming; null is refused.
    virtual HRESULT AppendTransform(IAudioTransform* transform) = 0;
};

// A source the caller feeds.
struct IQueuedSource : IUnknown {
    static constexpr IID iid = MakeGuid("{ACF66ACB-BB64-4A15-ABA6-70F11947DDA4}");
    virtual HRESULT SetFormat(LONG sampleRate, short channels) = 0;
    // Queues the block's floats and returns once the streaming thread has
    // taken all of them; E_ABORT when the graph stops (or is not running)
    // before it has.
    virtual HRESULT Write(SAFEARRAY* block) = 0;
    virtual HRESULT EndOfStream() = 0;
};

// A renderer the caller drains.
struct IQueuedRenderer : IUnknown {
    static constexpr IID iid = MakeGuid("{D76A6EAA-99E4-418F-A5E4-104D4022DC4B}");
    virtual HRESULT Read(SAFEARRAY** block) = 0;
    virtual HRESULT SetBlockSize(LONG frames) = 0;
};

// A renderer that writes the raw stream to a file.
struct IFileRenderer : IUnknown {
    static constexpr IID iid = MakeGuid("{B8B6A59A-63D1-4B39-8736-9151B5025E5B}");
    virtual HRESULT SetFileName(BSTR path) = 0;
};
