#pragma once
// A document's audio: samples, format, markers and sampler settings.
#include "com/unknown.h"
#include "engine/anchors.h"
#include "engine/audio_format.h"
#include "engine/audio_stream.h"
#include "engine/engine_guids.h"
#include "win32/bstr.h"
#include "win32/types.h"

// Events of an IAudioData, delivered to sinks connected through its
// connection point for IID_IAudioDataEvents.
struct IAudioDataEvents : IUnknown {
    static constexpr IID iid = IID_IAudioDataEvents;
    // Fired by BeginEdit(1, name) before it returns and before anything
    // changes: data is the object as it is now. The sink may read it, clone
    // it (IAudioData::CloneTo) or open readers; it must not edit it.
    virtual HRESULT FireStoreUndo(BSTR name, IUnknown* data) = 0;
};

// CLSID_AudioData. Also answers IAudioSource, IAudioFormat,
// IAnchorCollection and ISamplerInfo.
//
// Samples are kept in shared immutable blocks: copies, clones and undo
// snapshots share them, so cloning costs a list of references rather than
// the samples, and an edit replaces references rather than rewriting audio.
// All methods are safe against readers on other threads; edits of one
// object are serialised. Readers (IAudioSource) see whole edit steps: what
// changes inside BeginEdit/EndEdit reaches readers opened or seeked after
// the outermost EndEdit, while GetLength and the other queries of the owner
// see every change at once.
//
// Sources given to InsertRange, Insert and Append may be any IAudioSource;
// engine objects of the same channel count and resolution are taken by
// reference, others are read and stored at this object's resolution. When
// channel counts differ, channel c takes the source's channel c, or its last
// channel where the source has fewer.
struct IAudioData : IUnknown {
    static constexpr IID iid = IID_IAudioData;

    // Opens an edit step; steps nest and only the outermost counts. With
    // withUndo non-zero the outermost step fires FireStoreUndo(name, this)
    // to every connected sink before returning.
    virtual HRESULT BeginEdit(LONG withUndo, BSTR name) = 0;
    virtual HRESULT EndEdit() = 0;
    // Removes frames [start, end) (clamped to the content). Markers inside go,
    // later ones move back, regions overlapping the range shrink.
    virtual HRESULT Delete(LONGLONG start, LONGLONG end) = 0;
    // Inserts frames [start, start + length) of source at position (clamped
    // to the content's end). Markers at or after position move on; regions
    // spanning it grow.
    virtual HRESULT InsertRange(LONGLONG position, IUnknown* source, LONGLONG start, LONGLONG length) = 0;
    // Inserts all of another source (typically another IAudioData).
    virtual HRESULT Insert(LONGLONG position, IUnknown* source) = 0;
    // InsertRange at the end.
    virtual HRESULT Append(IUnknown* source, LONGLONG start, LONGLONG length) = 0;
    // Makes target hold frames [start, end) of this object with this format;
    // the target's markers are removed. No samples are copied.
    virtual HRESULT CopyTo(IAudioData* target, LONGLONG start, LONGLONG end) = 0;
    // Makes target equal to this object: samples, format, markers (as
    // copies) and sampler settings. No samples are copied.
    virtual HRESULT CloneTo(IAudioData* target) = 0;
    // Sets rate, channels and resolution (8, 16, 24 or 32). Content already
    // held keeps its samples; a different channel count empties the object,
    // since frames cannot be reinterpreted.
    virtual HRESULT SetFormat(LONG sampleRate, SHORT channels, SHORT bitsPerSample) = 0;
    virtual HRESULT GetBitsPerSample(SHORT* bitsPerSample) = 0;
    // Envelope of frames [start, end) in `columns` equal columns. Writes
    // columns x channels x 3 floats (per column, per channel: minimum,
    // maximum, RMS) into peaks, which holds count floats. Costs time in
    // proportion to the columns, not the frames: a column wider than the
    // summary step is measured over whole summary steps, so a peak up to one
    // step outside the column may show in it; of several columns, those many
    // steps wide are measured over coarser steps, so a peak less than one
    // column's width outside may show. Columns beyond the content get zeros.
    virtual HRESULT GetPeaks(LONGLONG start, LONGLONG end, LONG columns, float* peaks, LONG count) = 0;
    // The playback device that plays this audio (one reference held; null
    // lets it go).
    virtual HRESULT SetOutputDevice(IUnknown* device) = 0;
    // Lets go of samples, markers, readers and the device; the object stays
    // usable as an empty one.
    virtual HRESULT Close() = 0;
    // Removes all frames (format and markers stay).
    virtual HRESULT Clear() = 0;
};

// Unity note (MIDI, default 60) and pitch fraction (fraction of a semitone
// above the note in units of 1/2^32) of a sample.
struct ISamplerInfo : IUnknown {
    static constexpr IID iid = IID_ISamplerInfo;
    virtual HRESULT GetSamplerInfo(LONG* unityNote, DWORD* pitchFraction) = 0;
    virtual HRESULT SetSamplerInfo(LONG unityNote, DWORD pitchFraction) = 0;
};

// CLSID_SilenceSource: an IAudioSource of silent frames. Inserted into a
// document it costs no disk space.
struct ISilenceSource : IUnknown {
    static constexpr IID iid = IID_ISilenceSource;
    virtual HRESULT Init(LONGLONG lengthFrames, LONG sampleRate, SHORT channels) = 0;
};
